#!/bin/sh
# The launcher makes the data folder current and seeds it on first use; it never overwrites
# what the user already has. Arguments go to the program without the data folder.
set -eu
launcher=$1
defaults=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
data="$home/.local/share/kagirio"
fail() { echo "FAIL: $*"; exit 1; }

env -u XDG_DATA_HOME HOME="$home" sh "$launcher" --version > /dev/null
[ ! -e "$home/.local" ] || fail "an argument for the program made the data folder"

ran_in=$(env -u XDG_DATA_HOME HOME="$home" sh "$launcher")
[ "$ran_in" = "$data" ] || fail "ran in $ran_in"
cmp -s "$data/task.dat" "$defaults/task.dat" || fail "task.dat not seeded"
cmp -s "$data/setting.ini" "$defaults/setting.ini" || fail "setting.ini not seeded"
[ -f "$data/data.dat" ] && [ ! -s "$data/data.dat" ] || fail "no empty data.dat"
[ "$(stat -c %a "$data")" = 700 ] || fail "folder mode $(stat -c %a "$data")"
[ "$(stat -c %a "$data/data.dat")" = 600 ] || fail "data.dat mode"

printf 'mine' > "$data/data.dat"
printf '1\r\n\r\n' > "$data/task.dat"
env -u XDG_DATA_HOME HOME="$home" sh "$launcher" > /dev/null
[ "$(cat "$data/data.dat")" = mine ] || fail "data.dat overwritten"
[ "$(cat "$data/task.dat")" = "$(printf '1\r\n\r\n')" ] || fail "task.dat overwritten"

rm "$data/data.dat"
env -u XDG_DATA_HOME HOME="$home" sh "$launcher" > /dev/null
[ ! -e "$data/data.dat" ] || fail "data.dat seeded again for a user who has task.dat"

other="$home/elsewhere"
ran_in=$(XDG_DATA_HOME="$other" HOME="$home" sh "$launcher")
[ "$ran_in" = "$other/kagirio" ] || fail "XDG_DATA_HOME ignored: $ran_in"
echo "launcher ok"
