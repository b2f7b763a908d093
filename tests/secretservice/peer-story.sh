#!/usr/bin/env bash
# The desktop's clients of the secret store (secret-tool, git's libsecret credential helper,
# python3-secretstorage) told one story against one provider of org.freedesktop.secrets, on a
# session bus of its own (dbus-run-session) and an X server of its own, with a home of its own
# and no other provider running:
#   peer-story.sh [--compare FILE] gnome-keyring GIT-HELPER
#   peer-story.sh [--compare FILE] kagirio GIT-HELPER PROGRAM CLI
#   peer-story.sh move GIT-HELPER PROGRAM CLI MOVE-SECRETS
# Each step prints one line that does not depend on the provider (no object paths, times or
# process ids), so the transcripts of two providers can be compared: with --compare, the run
# fails unless its transcript is that file's. The story "move" fills gnome-keyring, moves its
# items into カギリオ with scripts/move-secrets and compares both sides' items.
# Every client and every wait is bounded in time; a missing peer ends the run with status 77
# (skipped), saying which.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
compare=""
if [[ "${1:-}" == --compare ]]; then
    compare="$2"
    shift 2
fi
provider="${1:?which provider: gnome-keyring, kagirio or move}"
helper="${2:?the path of the git credential helper built from git contrib}"
program="${3:-}"
cli="${4:-}"
mover="${5:-}"

skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The Python that has Debian's python3-secretstorage (a python3 earlier on PATH may not).
python=""
for candidate in /usr/bin/python3 "$(command -v python3 || true)"; do
    if [[ -x "$candidate" ]] && "$candidate" -c 'import secretstorage' 2>/dev/null; then
        python="$candidate"
        break
    fi
done

# Peers: the outer run checks them all before anything starts.
if [[ "${PEER_STORY_INNER:-}" != 1 ]]; then
    for tool in dbus-run-session secret-tool xdotool xprop Xvfb xauth timeout cmp od; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    [[ -n "$python" ]] || skip "python3-secretstorage is not installed"
    [[ -x "$helper" ]] ||
        skip "git's libsecret credential helper was not built (git and libsecret-1-dev are needed)"
    case "$provider" in
        gnome-keyring)
            command -v gnome-keyring-daemon >/dev/null || skip "gnome-keyring is not installed"
            ;;
        kagirio)
            [[ -x "$program" && -x "$cli" ]] || fail "usage: peer-story.sh kagirio HELPER PROGRAM CLI"
            ;;&
        move)
            command -v gnome-keyring-daemon >/dev/null || skip "gnome-keyring is not installed"
            [[ -x "$program" && -x "$cli" && -f "$mover" ]] ||
                fail "usage: peer-story.sh move HELPER PROGRAM CLI MOVE-SECRETS"
            ;;&
        kagirio | move)
            "$cli" secret-service status >/dev/null 2>&1 || [[ $? -ne 2 ]] ||
                skip "kagirio-cli has no secret-service command: this build has no secret service"
            ;;
        *) fail "unknown provider $provider" ;;
    esac
    # gnome-keyring asks for its password through gcr's prompter, a GTK window: an X server
    # of our own for it as for カギリオ.
    if [[ -z "${PEER_STORY_DISPLAY:-}" ]]; then
        PEER_STORY_DISPLAY=1 exec "$here/../support/on-own-display" "$0" \
            ${compare:+--compare "$compare"} "$@"
    fi
    # A home of its own: the keyrings, カギリオ's activation file and data folder live there,
    # and the session bus reads its service files from it as it starts.
    root="$(mktemp -d)"
    trap 'rm -rf "$root"' EXIT
    export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share"
    export XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache"
    export XDG_RUNTIME_DIR="$root/runtime"
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
    unset DBUS_SESSION_BUS_ADDRESS
    transcript="$root/transcript"
    status=0
    PEER_STORY_INNER=1 PEER_STORY_ROOT="$root" \
        timeout 240 dbus-run-session -- "$0" "$@" >"$transcript" 2> >(grep -v 'fd limit' >&2) ||
        status=$?
    cat "$transcript"
    [[ "$status" -eq 0 ]] || exit "$status"
    if [[ -n "$compare" ]]; then
        diff -u "$compare" "$transcript" >&2 || fail "the transcript differs from $compare"
    fi
    exit 0
fi

# The inner run, on its own bus.
root="$PEER_STORY_ROOT"
side="${provider%%-*}"   # the prefix of the provider's functions below: gnome or kagirio
. "$here/../program/x11.sh"
client() { timeout 20 "$python" "$here/peer-client.py" "$@"; }
say() { printf '%s\n' "$*"; }

password='kagi-test-1'   # the master password of カギリオ's data folder, and gnome-keyring's login
folder="$root/data"
started=()               # processes started here (through the bus, too), ended at the end
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# The process that owns org.freedesktop.secrets now (empty when none).
owner_pid() { client owner 2>/dev/null || true; }

# Waits up to 20 s until $1 (a command) succeeds.
wait_until() {
    local tries=400
    until "$@"; do
        tries=$((tries - 1))
        [[ "$tries" -gt 0 ]] || return 1
        sleep 0.05
    done
}

# --- gnome-keyring ---------------------------------------------------------------------------

gnome_start() {
    # --unlock makes the login keyring with this password, unlocked, as a login would.
    printf '%s' "$password" | timeout 20 gnome-keyring-daemon --unlock --components=secrets \
        >/dev/null || fail "gnome-keyring-daemon did not start"
    local pid
    pid="$(owner_pid)"
    [[ -n "$pid" ]] || fail "gnome-keyring owns no org.freedesktop.secrets"
    started+=("$pid")
}

# gcr's prompter window, the one window gnome-keyring shows.
gnome_prompt_window() {
    local tries=400 id
    while [[ "$tries" -gt 0 ]]; do
        id="$(xdotool search --onlyvisible --classname '^gcr-prompter$' 2>/dev/null | head -n 1)"
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        tries=$((tries - 1))
        sleep 0.05
    done
    return 1
}

gnome_answer() { # escape | login
    local window
    window="$(gnome_prompt_window)" || fail "gnome-keyring showed no prompt"
    if [[ "$1" == escape ]]; then
        xdotool windowfocus --sync "$window" key Escape
    else
        xdotool windowfocus --sync "$window" type --delay 20 "$password"
        xdotool windowfocus --sync "$window" key Return
    fi
    wait_until gone "$window" || fail "gnome-keyring's prompt stayed"
}

gone() { ! xdotool search --onlyvisible --classname '^gcr-prompter$' >/dev/null 2>&1; }

gnome_lock() { client lock >/dev/null || fail "gnome-keyring did not lock"; }

gnome_unlock() {
    local pid answer
    client unlock >"$root/unlock" &
    pid=$!
    gnome_answer login
    wait "$pid" || fail "the unlock failed"
    answer="$(cat "$root/unlock")"
    [[ "$answer" == unlocked ]] || fail "the unlock said $answer"
}

# gnome-keyring's own list: the labels of its login keyring's items.
gnome_listed() {
    client digest | "$python" -c '
import json, sys
for line in sys.stdin:
    print(json.loads(line)[0])'
}

# --- カギリオ ----------------------------------------------------------------------------------

kagirio_start() {
    mkdir -p "$folder"
    # A master password in the form older versions kept it: the first login writes its
    # verifier, as any login of an upgraded user does.
    printf '1\r\n%s\r\n' "$password" >"$folder/task.dat"
    : >"$folder/data.dat"
    "$cli" secret-service on --folder "$folder" >/dev/null ||
        fail "kagirio-cli secret-service on failed"
    [[ -z "$(owner_pid)" ]] || fail "another program owns org.freedesktop.secrets"
}

# The program, started by the bus: the process that owns the name, in kagirio_pid. Waits for
# it to appear.
kagirio_pid=""
kagirio_process() {
    if [[ -z "$kagirio_pid" ]]; then
        wait_until owned || fail "nothing took org.freedesktop.secrets"
        kagirio_pid="$(owner_pid)"
        [[ "$(cat "/proc/$kagirio_pid/comm")" == kagirio ]] ||
            fail "$(cat "/proc/$kagirio_pid/comm") owns org.freedesktop.secrets, not カギリオ"
        started+=("$kagirio_pid")
    fi
}
owned() { [[ -n "$(owner_pid)" ]]; }

kagirio_answer() { # escape | login
    local login
    kagirio_process
    login="$(find_window "$kagirio_pid" 'ログイン画面')" || fail "カギリオ showed no login window"
    if [[ "$1" == escape ]]; then
        xdotool windowfocus --sync "$login" key Escape
    else
        xdotool windowfocus --sync "$login" type --delay 20 "$password"
        xdotool windowfocus --sync "$login" key Return
        find_window "$kagirio_pid" 'カギリオ' >/dev/null || fail "カギリオ showed no main window"
    fi
}

kagirio_lock() {
    local main
    kagirio_process
    main="$(find_window "$kagirio_pid" 'カギリオ')" || fail "カギリオ's main window is not shown"
    xdotool windowfocus --sync "$main" key l
    find_window "$kagirio_pid" 'ログイン画面' >/dev/null || fail "カギリオ did not lock"
}

kagirio_unlock() { kagirio_answer login; }

# カギリオ's own list, once the program has ended: the titles kagirio-cli exports.
kagirio_listed() {
    kagirio_stop
    local csv="$root/list.csv"
    printf '%s\n' "$password" | timeout 60 "$cli" export --folder "$folder" "$csv" 2>/dev/null ||
        fail "kagirio-cli export failed"
    "$python" - "$csv" <<'EOF'
import csv, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as rows:
    entries = list(csv.DictReader(rows))
for entry in entries:
    print(entry["Title"])
# The credential git stored fills the entry's URL and login.
git = [e for e in entries if e["Title"] == "Git: https://example.com/"]
if [(e["URL"], e["Username"]) for e in git] != [("https://example.com", "u")]:
    sys.exit(f"the git credential's entry is {git}")
EOF
    rm -f "$csv"
}

kagirio_stop() {
    [[ -n "$kagirio_pid" ]] || return 0
    local main
    main="$(find_window "$kagirio_pid" 'カギリオ')" || fail "カギリオ's main window is not shown"
    xdotool windowfocus --sync "$main" key q
    local tries=400
    while kill -0 "$kagirio_pid" 2>/dev/null && [[ "$tries" -gt 0 ]]; do
        tries=$((tries - 1))
        sleep 0.05
    done
    kill -0 "$kagirio_pid" 2>/dev/null && fail "カギリオ did not end"
    kagirio_pid=""
}

# --- the story ---------------------------------------------------------------------------------

# Runs a client in the background, bounded by 10 s, reading file $2: its output and status go
# to files named $1, its process id to background_pid.
background() {
    local name="$1" input="$2"
    shift 2
    (
        status=0
        timeout 10 "$@" <"$input" >"$root/$name.out" 2>"$root/$name.err" || status=$?
        echo "$status" >"$root/$name.status"
    ) &
    background_pid=$!
}

# The first store: カギリオ starts through the bus, locked, and the store waits on its prompt.
story_store() {
    printf '%s' 'パスワード①' >"$root/input"
    background store "$root/input" secret-tool store --label='試験の項目①' \
        service peer-story case first
    if [[ "$provider" == kagirio ]]; then
        kagirio_answer login
    fi
    wait "$background_pid"
    say "store: exit $(cat "$root/store.status")"
}

# Secrets as clients keep them, each stored and looked up; the bytes must come back exactly.
lookup_cases=(ascii japanese beyond-cp932 lines binary long)
secret_of() {
    case "$1" in
        ascii) printf 'hunter2' ;;
        japanese) printf '日本語のパスワード①' ;;
        beyond-cp932) printf '𠮷野家の🍣 é' ;;
        lines) printf '一行目\r\n二行目\n' ;;
        binary) printf '\000\001\377\376bytes\000' ;;
        long) head -c 5000 /dev/zero | tr '\0' 'x' ;;
    esac
}
story_lookups() {
    local case
    for case in "${lookup_cases[@]}"; do
        secret_of "$case" | timeout 10 secret-tool store --label="参照 $case" \
            service peer-story case "$case" || fail "the store of $case failed"
        look_up "$case" "lookup $case"
    done
}

# Looks up case $1 and says ($2) whether its exact bytes came.
look_up() {
    secret_of "$1" >"$root/expected"
    timeout 10 secret-tool lookup service peer-story case "$1" >"$root/got" ||
        fail "the lookup of $1 failed"
    same_bytes "$2"
}
same_bytes() {
    if cmp -s "$root/expected" "$root/got"; then
        say "$1: $(wc -c <"$root/got") bytes, exact"
    else
        say "$1: differs: $(od -An -tx1 "$root/got" | tr -s ' \n' ' ')"
    fi
}

# git approves a credential (the helper echoes it back, as it does for every action), then
# fills it for the same host.
story_git() {
    printf 'protocol=https\nhost=example.com\nusername=u\npassword=p\n' |
        timeout 10 "$helper" store >/dev/null || fail "git's helper did not store"
    local answer
    answer="$(printf 'protocol=https\nhost=example.com\n' | timeout 10 "$helper" get)" ||
        fail "git's helper did not get"
    while IFS= read -r line; do
        say "git get: $line"
    done <<<"$answer"
}

story_python() {
    printf '%s' 'ぱいそん🐍' | timeout 10 secret-tool store --label='Python の項目 🐍' \
        service peer-story case python 'アトリビュート' '値 ✓' || fail "the store for python failed"
    client read-and-delete service=peer-story case=python | sed 's/^/python /'
}

story_locked() {
    "${side}_lock"
    background locked-escape /dev/null secret-tool lookup service peer-story case japanese
    "${side}_answer" escape
    wait "$background_pid"
    say "locked lookup, Esc: exit $(cat "$root/locked-escape.status"),"\
        "$(wc -c <"$root/locked-escape.out") bytes"
    background locked-login /dev/null secret-tool lookup service peer-story case japanese
    "${side}_answer" login
    wait "$background_pid"
    secret_of japanese >"$root/expected"
    cp "$root/locked-login.out" "$root/got"
    say "locked lookup, login: exit $(cat "$root/locked-login.status")"
    same_bytes "locked lookup, login"
}

story_twenty_locks() {
    for _ in $(seq 20); do
        "${side}_lock"
        "${side}_unlock"
    done
    say "after 20 locks and unlocks: $(client alias)"
    look_up ascii "lookup after 20 locks"
}

story_listed() {
    "${side}_listed" | LC_ALL=C sort | sed 's/^/listed: /'
}

# gnome-keyring keeps a few items that are hard to carry (Japanese and emoji labels, a binary
# secret with its content type, many attributes in any Unicode, two items with the same
# attributes); scripts/move-secrets copies them while the user switches providers; カギリオ
# then gives every item back as gnome-keyring did.
story_move() {
    gnome_start
    local gnome="${started[0]}"
    client create "$here/move-items.jsonl" || fail "gnome-keyring did not take the items"
    client digest >"$root/before"
    say "gnome-keyring keeps $(wc -l <"$root/before") items"
    mkdir -p "$folder"
    printf '1\r\n%s\r\n' "$password" >"$folder/task.dat"
    : >"$folder/data.dat"
    "$python" "$mover" --wait 60 </dev/null >"$root/move.out" 2>"$root/move.err" &
    local mover_pid=$!
    wait_until grep -q '^Now turn' "$root/move.out" ||
        fail "move-secrets did not ask for the switch: $(cat "$root/move.out" "$root/move.err")"
    # The user turns カギリオ's service on, then ends gnome-keyring.
    "$cli" secret-service on --folder "$folder" >/dev/null ||
        fail "kagirio-cli secret-service on failed"
    kill "$gnome"
    kagirio_answer login
    local status=0
    timeout 60 tail --pid="$mover_pid" -f /dev/null || fail "move-secrets did not end"
    wait "$mover_pid" || status=$?
    sed 's/^/move-secrets: /' "$root/move.out"
    say "move-secrets: exit $status"
    client digest >"$root/after"
    if cmp -s "$root/before" "$root/after"; then
        say "カギリオ keeps the same $(wc -l <"$root/after") items"
    else
        diff "$root/before" "$root/after" >&2 || true
        say "カギリオ keeps other items"
    fi
}

case "$provider" in
    gnome-keyring | kagirio)
        "${side}_start"
        story_store
        story_lookups
        story_git
        story_python
        story_locked
        story_twenty_locks
        story_listed
        ;;
    move) story_move ;;
esac
