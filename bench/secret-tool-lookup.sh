#!/usr/bin/env bash
# `secret-tool lookup` against gnome-keyring and against カギリオ side by side (hyperfine), each
# holding the same items (10,000 unless told), unlocked:
#   bench/secret-tool-lookup.sh [--items N] [--runs N] [--program PROGRAM --cli CLI]
#                               [--export-markdown FILE]
# PROGRAM and CLI are the built kagirio and kagirio-cli (e.g. build/startup/kagirio and
# build/cli/kagirio-cli); without them, or when this kagirio-cli has no secret-service command,
# only gnome-keyring is measured, and the script says so. Each provider has a session bus, a
# home and a keyring of its own, on an X server of its own (gnome-keyring's prompter and
# カギリオ's login window need one): nothing of the user's desktop is read or changed. カギリオ
# is started by the bus through the activation file `kagirio-cli secret-service on` writes, as
# a client on a desktop starts it, and logged in through its login window (xdotool).
# gnome-keyring's items go to its in-memory "session" collection: it writes its keyring file
# again after each new item, which would make filling 10,000 items take most of an hour; its
# lookup searches every collection alike. Filling takes a few minutes per provider; the
# lookups are measured once both are filled, interleaved by hyperfine's own order.
# Needs gnome-keyring, libsecret-tools, python3-secretstorage, hyperfine, xvfb, xauth, xdotool
# (scripts/install-deps test installs them all).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
self="$here/$(basename "$0")"
arguments=("$@")
items=10000 runs=200 program="" cli="" markdown=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --items) items="$2" ;;
        --runs) runs="$2" ;;
        --program) program="$(realpath -m "$2")" ;;
        --cli) cli="$(realpath -m "$2")" ;;
        --export-markdown) markdown="$(realpath -m "$2")" ;;
        *)
            echo "usage: $0 [--items N] [--runs N] [--program PROGRAM --cli CLI]" \
                "[--export-markdown FILE]" >&2
            exit 2
            ;;
    esac
    shift 2
done

fail() {
    echo "secret-tool-lookup: $*" >&2
    exit 1
}

for tool in dbus-daemon gnome-keyring-daemon secret-tool hyperfine Xvfb xauth xdotool xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps test)"
done
/usr/bin/python3 -c 'import secretstorage' 2>/dev/null ||
    fail "python3-secretstorage is missing (scripts/install-deps test)"

if [[ -z "${DISPLAY:-}" || -z "${SECRET_TOOL_LOOKUP_DISPLAY:-}" ]]; then
    SECRET_TOOL_LOOKUP_DISPLAY=1 exec "$here/../tests/support/on-own-display" "$self" \
        "${arguments[@]}"
fi
. "$here/../tests/program/x11.sh"

client="$here/../tests/secretservice/peer-client.py"
password='bench-password-1'
root="$(mktemp -d)"
pids=()   # the buses and providers started here, ended at the end
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$root"
}
trap cleanup EXIT

# Runs a command in the home and on the bus of provider $1.
as() {
    local name="$1"
    shift
    env HOME="$root/$name" XDG_DATA_HOME="$root/$name/.local/share" \
        XDG_CONFIG_HOME="$root/$name/.config" XDG_CACHE_HOME="$root/$name/.cache" \
        XDG_RUNTIME_DIR="$root/$name/runtime" \
        DBUS_SESSION_BUS_ADDRESS="$(cat "$root/$name.address")" \
        QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 "$@"
}

# A home and a session bus for provider $1; the bus reads its service files from that home.
start_bus() {
    local name="$1" home="$root/$1"
    mkdir -p "$home/.local/share/dbus-1/services" "$home/.config" "$home/.cache" \
        "$home/runtime"
    chmod 700 "$home/runtime"
    env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime" \
        dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
        3>"$root/$name.address" 4>"$root/$name.pid" 2>/dev/null
    pids+=("$(cat "$root/$name.pid")")
}

# The process owning org.freedesktop.secrets on provider $1's bus; waits up to 60 s for it.
owner_of() {
    local tries=300 pid
    while [[ "$tries" -gt 0 ]]; do
        pid="$(as "$1" timeout 20 /usr/bin/python3 "$client" owner 2>/dev/null || true)"
        if [[ -n "$pid" ]]; then
            echo "$pid"
            return 0
        fi
        tries=$((tries - 1))
        sleep 0.2
    done
    return 1
}

# COUNT items on provider $1's bus (in collection $2 when given), and a check that a lookup
# finds the one measured.
fill() {
    local name="$1" started=$SECONDS
    as "$name" timeout 3600 /usr/bin/python3 "$client" fill "$items" ${2:+"$2"} ||
        fail "$name did not take $items items"
    echo "$name: $items items in $((SECONDS - started)) s"
    [[ "$(as "$name" timeout 60 secret-tool lookup "${lookup[@]}")" == "$expected" ]] ||
        fail "$name's lookup did not give the item's secret"
}

# The item in the middle: a provider that searches in order is not favoured.
middle=$((items / 2))
lookup=(protocol https server "host$middle.example.com" user "user$middle")
expected="$(printf 'password-%05d' "$middle")"

start_bus gnome-keyring
printf '%s' "$password" |
    as gnome-keyring timeout 60 gnome-keyring-daemon --unlock --components=secrets >/dev/null ||
    fail "gnome-keyring-daemon did not start"
gnome_pid="$(owner_of gnome-keyring)" || fail "gnome-keyring did not take org.freedesktop.secrets"
pids+=("$gnome_pid")
fill gnome-keyring /org/freedesktop/secrets/collection/session
commands=(--command-name gnome-keyring
          "$(printf '%q ' env DBUS_SESSION_BUS_ADDRESS="$(cat "$root/gnome-keyring.address")" \
              secret-tool lookup "${lookup[@]}")")

if [[ -z "$program" || -z "$cli" ]]; then
    echo "secret-tool-lookup: no --program and --cli: カギリオ is not measured" >&2
elif ! "$cli" --help 2>/dev/null | grep -q 'kagirio-cli secret-service'; then
    echo "secret-tool-lookup: $cli has no secret-service command: カギリオ is not measured" >&2
else
    start_bus kagirio
    # カギリオ as installed: kagirio-cli names the program beside it in the activation file.
    mkdir -p "$root/bin"
    cp "$cli" "$root/bin/kagirio-cli"
    ln -s "$program" "$root/bin/kagirio"
    cli="$root/bin/kagirio-cli"
    folder="$root/kagirio/data"
    mkdir -p "$folder"
    # The folder as the launcher seeds it, with the master password in the form older versions
    # kept it; the first login seals it.
    cp "$here/../resources/setting.ini" "$folder/setting.ini"
    printf '1\r\n%s\r\n' "$password" >"$folder/task.dat"
    : >"$folder/data.dat"
    as kagirio "$cli" secret-service on --folder "$folder" >/dev/null ||
        fail "kagirio-cli secret-service on failed"
    # An unlock starts カギリオ through the bus, at its login window.
    as kagirio timeout 120 /usr/bin/python3 "$client" unlock >"$root/unlock" &
    unlock_pid=$!
    kagirio_pid="$(owner_of kagirio)" || fail "nothing took org.freedesktop.secrets"
    pids+=("$kagirio_pid")
    [[ "$(cat "/proc/$kagirio_pid/comm")" == kagirio ]] ||
        fail "$(cat "/proc/$kagirio_pid/comm") took org.freedesktop.secrets, not カギリオ"
    login="$(find_window "$kagirio_pid" 'ログイン画面')" || fail "カギリオ showed no login window"
    xdotool windowfocus --sync "$login" type --delay 20 "$password"
    xdotool windowfocus --sync "$login" key Return
    wait "$unlock_pid" && [[ "$(cat "$root/unlock")" == unlocked ]] ||
        fail "カギリオ did not unlock"
    fill kagirio
    commands+=(--command-name カギリオ
               "$(printf '%q ' env DBUS_SESSION_BUS_ADDRESS="$(cat "$root/kagirio.address")" \
                   secret-tool lookup "${lookup[@]}")")
fi

hyperfine --warmup 10 --runs "$runs" --output=pipe ${markdown:+--export-markdown "$markdown"} \
    "${commands[@]}"
