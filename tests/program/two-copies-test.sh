#!/bin/sh
# The real program started twice on one data folder, on a real X display (run under
# xvfb-run): the second copy shows its box, ends once it is answered, and changes no file;
# the first copy goes on.
#   two-copies-test.sh <program>
set -eu
program="$1"
export QT_QPA_PLATFORM=xcb

folder="$(mktemp -d)"
first=""
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder"
printf '1\r\n\r\n' >task.dat            # no master password: the login window waits
printf 'delay\r\n30000\r\n' >setting.ini
: >data.dat

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
snapshot() {
    ls -l --time-style=full-iso
    md5sum ./*
}

"$program" &
first=$!
timeout 20 xdotool search --all --sync --onlyvisible --pid "$first" --name 'ログイン画面' >/dev/null ||
    fail "the first copy showed no login window"
before="$(snapshot)"

"$program" &
second=$!
box="$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$second" --name 'カギリオ' | head -n 1)" ||
    fail "the second copy showed no box"
if xdotool search --all --onlyvisible --pid "$second" --name 'ログイン画面' >/dev/null; then
    fail "the second copy opened a login window"
fi
xdotool windowfocus --sync "$box" key Return
status=0
timeout 20 sh -c "while kill -0 $second 2>/dev/null; do sleep 0.05; done" ||
    fail "the second copy did not end after its box was answered"
wait "$second" || status=$?
[ "$status" -eq 1 ] || fail "the second copy ended with status $status, not 1"

[ "$(snapshot)" = "$before" ] || fail "the second copy changed the folder"
kill -0 "$first" 2>/dev/null || fail "the first copy did not survive"
echo "second copy refused, folder unchanged"
