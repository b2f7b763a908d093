#!/bin/sh
# The real program asked for --help and --version answers on standard output with no display
# and touches no file; any other argument, a data folder that cannot serve, and a start without
# any display, get one line on standard error and statuses 2 and 1.
#   command-line-test.sh <program>
set -eu
program="$1"
. "$(dirname "$0")/x11.sh"

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# Runs the program with no display and the given arguments; sets status, out and err.
run() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >out 2>err || status=$?
    out="$(cat out)"
    err="$(cat err)"
    rm out err
}

run --version
[ "$status" -eq 0 ] && [ -z "$err" ] || fail "--version: status $status, $err"
printf '%s\n' "$out" | grep -Eqx 'カギリオ [0-9]+\.[0-9]+' || fail "--version said: $out"
run --help
[ "$status" -eq 0 ] && [ -z "$err" ] || fail "--help: status $status, $err"
printf '%s\n' "$out" | grep -q -- '--version' || fail "--help said: $out"

for arguments in "-x" "data.dat" "--help --version" "--version extra"; do
    # shellcheck disable=SC2086 # each case is a list of arguments
    run $arguments
    [ "$status" -eq 2 ] && [ -z "$out" ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] ||
        fail "$arguments: status $status, out '$out', err '$err'"
done

# The data folder is named by its absolute path, and must be a folder that can be read; each
# case is refused before any display is looked for, in a line that names the folder.
mkdir data closed
printf 'x' > data/a-file
chmod 200 closed
for case in "relative|data|絶対パス" "relative|./data|絶対パス" "missing|$folder/nowhere|ありません" \
    "file|$folder/data/a-file|フォルダーではありません" "empty||絶対パス" \
    "unreadable|$folder/closed|読み取れません"; do
    name=${case%%|*}
    rest=${case#*|}
    path=${rest%%|*}
    said=${rest#*|}
    if [ "$name" = unreadable ] && [ "$(id -u)" -eq 0 ]; then
        continue # root reads any folder
    fi
    for form in separate joined; do
        if [ "$form" = separate ]; then run --folder "$path"; else run "--folder=$path"; fi
        [ "$status" -eq 2 ] && [ -z "$out" ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] ||
            fail "$name folder ($form): status $status, out '$out', err '$err'"
        printf '%s\n' "$err" | grep -qF -- "$said" || fail "$name folder ($form) said: $err"
        printf '%s\n' "$err" | grep -qF -- "$path" || fail "$name folder ($form) not named: $err"
    done
done
for arguments in "--folder" "--folder $folder/data extra" "--help --folder $folder/data"; do
    # shellcheck disable=SC2086 # each case is a list of arguments
    run $arguments
    [ "$status" -eq 2 ] && [ -z "$out" ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] ||
        fail "$arguments: status $status, out '$out', err '$err'"
done
chmod 700 closed

# A folder that serves gets as far as the display, as a start without the option does.
for arguments in "" "--folder $folder/data" "--folder=$folder/data/"; do
    # shellcheck disable=SC2086 # each case is a list of arguments
    run $arguments
    [ "$status" -eq 1 ] && [ -z "$out" ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] ||
        fail "'$arguments' with no display: status $status, out '$out', err '$err'"
    printf '%s\n' "$err" | grep -q 'DISPLAY' || fail "'$arguments' with no display it said: $err"
done
[ "$(ls -A data)" = a-file ] || fail "files were made in the data folder: $(ls -A data)"
rm -r data closed

[ -z "$(ls -A)" ] || fail "files were made: $(ls -A)"
echo "command line answered without a display or a file"
