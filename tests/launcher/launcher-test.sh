#!/bin/sh
# The launcher seeds the data folder on first use and names it to the program with --folder,
# leaving the program in the folder it was started from; it never overwrites what the user
# already has. Arguments go to the program as they are, without the data folder.
set -eu
launcher=$1
defaults=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
data="$home/.local/share/kagirio"
start="$home/start"
mkdir "$start"
cd "$start"
fail() { echo "FAIL: $*"; exit 1; }
# What the program was started with: its folder, then its arguments, one a line.
started() { printf '%s\n' "$start" "$@"; }

ran=$(env -u XDG_DATA_HOME HOME="$home" sh "$launcher" --version)
[ "$ran" = "$(started --version)" ] || fail "arguments were not passed on as they are: $ran"
ran=$(env -u XDG_DATA_HOME HOME="$home" sh "$launcher" --folder "$home/mine")
[ "$ran" = "$(started --folder "$home/mine")" ] || fail "the user's folder was not passed on: $ran"
[ ! -e "$home/.local" ] || fail "an argument for the program made the data folder"

ran=$(env -u XDG_DATA_HOME HOME="$home" sh "$launcher")
[ "$ran" = "$(started --folder "$data")" ] || fail "started as $ran"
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
ran=$(XDG_DATA_HOME="$other" HOME="$home" sh "$launcher")
[ "$ran" = "$(started --folder "$other/kagirio")" ] || fail "XDG_DATA_HOME ignored: $ran"
[ -f "$other/kagirio/task.dat" ] || fail "the XDG data folder was not seeded"
[ -z "$(ls -A "$start")" ] || fail "files were made where it started: $(ls -A "$start")"
echo "launcher ok"
