#!/bin/sh
# The real program asked for --help and --version answers on standard output with no display
# and touches no file; any other argument, and a start without any display, get one line on
# standard error and statuses 2 and 1.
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

run
[ "$status" -eq 1 ] && [ -z "$out" ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] ||
    fail "with no display: status $status, out '$out', err '$err'"
printf '%s\n' "$err" | grep -q 'DISPLAY' || fail "with no display it said: $err"

[ -z "$(ls -A)" ] || fail "files were made: $(ls -A)"
echo "command line answered without a display or a file"
