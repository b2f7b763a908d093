#!/bin/sh
# Runs one of the desktop's validators on a file we install. An error or a warning fails;
# hints and pedantic notes are shown and pass. Without the validator the test is skipped.
tool=$1
if ! command -v "$tool" > /dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
fi
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit 1
if printf '%s\n' "$output" | grep -qi -e 'warning' -e 'error'; then
    exit 1
fi
