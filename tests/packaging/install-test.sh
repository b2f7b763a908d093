#!/bin/sh
# A user's install into ~/.local puts every file where the desktop looks for it; the installed
# launcher finds the program and the defaults from its own place, also through a link, and
# seeds the data folder, which lies in the same share folder; the uninstall removes exactly the
# installed files and the folders left empty, and neither the user's data nor anyone else's.
set -eu
build=$1
source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
home="$root/home"
prefix="$home/.local"
data="$prefix/share/kagirio"
fail() {
    echo "FAIL: $*"
    exit 1
}
# The width and height stored in a PNG's header.
png_size() {
    # shellcheck disable=SC2046 # splitting gives the eight header bytes as $1 to $8
    set -- $(od -An -tu1 -j16 -N8 "$1")
    echo "$(($1 << 24 | $2 << 16 | $3 << 8 | $4))x$(($5 << 24 | $6 << 16 | $7 << 8 | $8))"
}

# Someone else's file in a shared folder, which the uninstall must leave alone.
mkdir -p "$prefix/share/applications"
echo theirs > "$prefix/share/applications/other.desktop"

cmake --install "$build" --prefix "$prefix" > /dev/null
for file in bin/kagirio bin/kagirio-cli libexec/kagirio/kagirio \
    share/org.lunaforge.kagirio/task.dat share/org.lunaforge.kagirio/setting.ini \
    share/applications/org.lunaforge.kagirio.desktop \
    share/metainfo/org.lunaforge.kagirio.metainfo.xml \
    share/icons/hicolor/scalable/apps/kagirio.svg share/doc/kagirio/LICENSE \
    share/man/man1/kagirio.1 share/man/man1/kagirio-cli.1; do
    [ -f "$prefix/$file" ] || fail "$file not installed"
done
[ ! -e "$data" ] || fail "the install wrote into the user's data folder"
for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x$size/apps/kagirio.png"
    [ -f "$icon" ] || fail "no $size-pixel icon"
    [ "$(png_size "$icon")" = "${size}x$size" ] || fail "$size-pixel icon is $(png_size "$icon")"
done

# `man kagirio` finds the page once the install's bin is on the PATH (man derives share/man
# from it), before any index is built.
found=$(env -u MANPATH HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" man -w kagirio) ||
    fail "man kagirio finds no page"
[ "$found" = "$prefix/share/man/man1/kagirio.1" ] || fail "man kagirio finds $found"
found=$(env -u MANPATH HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" man -w kagirio-cli) ||
    fail "man kagirio-cli finds no page"
[ "$found" = "$prefix/share/man/man1/kagirio-cli.1" ] || fail "man kagirio-cli finds $found"

# The real program answers --version through the installed launcher, with no display and
# without making the data folder.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$home" "$prefix/bin/kagirio" --version)
[ -n "$version" ] || fail "kagirio --version said nothing"
[ ! -e "$data" ] || fail "kagirio --version made the data folder"

# The program needs a display; a stand-in reports the folder it was started in and its
# arguments.
printf '#!/bin/sh\necho "$(pwd) $*"\n' > "$prefix/libexec/kagirio/kagirio"
mkdir "$root/elsewhere"
ln -s "$prefix/bin/kagirio" "$root/elsewhere/kagirio"
ran=$(cd "$root" && env -u XDG_DATA_HOME HOME="$home" "$root/elsewhere/kagirio")
[ "$ran" = "$root --folder $data" ] || fail "installed launcher started the program as $ran"
cmp -s "$data/setting.ini" "$prefix/share/org.lunaforge.kagirio/setting.ini" || fail "no defaults"
[ -f "$data/data.dat" ] || fail "first use did not seed data.dat"
# The companion beside the launcher works on the same data folder, where no master password
# has been chosen yet.
said=$(env -u XDG_DATA_HOME -u LC_ALL -u LC_MESSAGES LANG=C HOME="$home" \
    "$prefix/bin/kagirio-cli" export "$root/out.csv" < /dev/null 2>&1) && fail "cli exported"
[ "$said" = "No master password has been chosen yet; start カギリオ once first." ] ||
    fail "installed cli said: $said"
# The desktop's secret store turned on names the installed launcher beside the companion and
# the data folder, so the bus starts the program there; off removes the file again.
services="$prefix/share/dbus-1/services/org.freedesktop.secrets.service"
env -u XDG_DATA_HOME LANG=C HOME="$home" "$prefix/bin/kagirio-cli" secret-service on > /dev/null 2>&1 ||
    fail "secret-service on failed"
exec_line=$(grep '^Exec=' "$services") || fail "no activation file at $services"
[ "$exec_line" = "Exec='$prefix/bin/kagirio' --folder '$data'" ] ||
    fail "the activation file says $exec_line"
ran=$(cd "$root" && env -u XDG_DATA_HOME HOME="$home" sh -c "${exec_line#Exec=}")
[ "$ran" = "$root --folder $data" ] || fail "the activation's command started the program as $ran"
env -u XDG_DATA_HOME LANG=C HOME="$home" "$prefix/bin/kagirio-cli" secret-service off > /dev/null 2>&1 ||
    fail "secret-service off failed"
[ ! -e "$services" ] || fail "secret-service off left $services"

cmake -DKAGIRIO_MANIFEST="$build/install_manifest.txt" -P "$source/scripts/uninstall.cmake" > /dev/null
left=$(cd "$prefix" && find . \( -type f -o -type l \) | sort | tr '\n' ' ')
[ "$left" = "./share/applications/other.desktop ./share/kagirio/data.dat ./share/kagirio/kagirio.lock ./share/kagirio/setting.ini ./share/kagirio/task.dat " ] ||
    fail "after uninstall: $left"
[ ! -e "$prefix/share/org.lunaforge.kagirio" ] || fail "defaults folder left after uninstall"
emptied=$(cd "$prefix" && find libexec share/doc share/icons/hicolor -mindepth 1 | tr '\n' ' ')
[ -z "$emptied" ] || fail "folders left after uninstall: $emptied"
[ "$(cat "$prefix/share/applications/other.desktop")" = theirs ] || fail "someone else's file removed"
echo "install and uninstall ok"
