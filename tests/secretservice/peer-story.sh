#!/usr/bin/env bash
# The desktop's clients of the secret store (secret-tool, git's libsecret credential helper,
# python3-secretstorage) told one story against one provider of org.freedesktop.secrets, on a
# session bus of its own (dbus-run-session) and an X server of its own, with a home of its own
# and no other provider running:
#   peer-story.sh [--compare FILE] --helper GIT-HELPER gnome-keyring
#   peer-story.sh [--compare FILE] --helper GIT-HELPER --program PROGRAM --cli CLI kagirio
# Each step prints one line that does not depend on the provider (no object paths, times or
# process ids), so the transcripts of two providers can be compared: with --compare, the run
# fails unless its transcript is that file's. Two more stories move items with
# scripts/move-secrets and compare both sides' items:
#   peer-story.sh [--compare FILE] --mover MOVE-SECRETS move-to-gnome-keyring
#       from gnome-keyring on one bus into gnome-keyring on another, and its refusals when
#       source and target are one provider;
#   peer-story.sh [--compare FILE] --mover MOVE-SECRETS --program PROGRAM --cli CLI move-to-kagirio
#       from gnome-keyring into カギリオ as it takes the name over on the same bus.
# Every client and every wait is bounded in time; a missing peer ends the run with status 77
# (skipped), saying which.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
self="$here/$(basename "$0")"
arguments=("$@")
compare="" helper="" program="" cli="" mover=""
while [[ $# -gt 1 ]]; do
    case "$1" in
        --compare) compare="$2" ;;
        --helper) helper="$(realpath -m "$2")" ;;
        --program) program="$(realpath -m "$2")" ;;
        --cli) cli="$(realpath -m "$2")" ;;
        --mover) mover="$(realpath -m "$2")" ;;
        *) break ;;
    esac
    shift 2
done
provider="${1:?which story: gnome-keyring, kagirio, move-to-gnome-keyring or move-to-kagirio}"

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

# A home of its own under $1: the keyrings, カギリオ's activation file and data folder live
# there, and a session bus started afterwards reads its service files from it.
home_of_its_own() {
    export HOME="$1/home" XDG_DATA_HOME="$1/home/.local/share"
    export XDG_CONFIG_HOME="$1/home/.config" XDG_CACHE_HOME="$1/home/.cache"
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # There before the bus starts, so that it watches it for カギリオ's activation file.
    mkdir -p "$XDG_DATA_HOME/dbus-1/services"
    unset DBUS_SESSION_BUS_ADDRESS
}

# Peers: the outer run checks them all before anything starts.
if [[ -z "${PEER_STORY_INNER:-}" ]]; then
    for tool in dbus-run-session dbus-monitor secret-tool xdotool xprop Xvfb xauth timeout cmp od; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    [[ -n "$python" ]] || skip "python3-secretstorage is not installed"
    case "$provider" in
        gnome-keyring | kagirio)
            [[ -x "$helper" ]] || skip "git's libsecret credential helper was not built" \
                "(git and libsecret-1-dev are needed)"
            ;;&
        move-to-*)
            [[ -f "$mover" ]] || fail "--mover names no scripts/move-secrets: $mover"
            ;;&
        gnome-keyring | move-*)
            command -v gnome-keyring-daemon >/dev/null || skip "gnome-keyring is not installed"
            ;;&
        kagirio | move-to-kagirio)
            [[ -x "$program" && -x "$cli" ]] || fail "$provider needs --program and --cli"
            "$cli" --help 2>/dev/null | grep -q 'kagirio-cli secret-service' ||
                skip "kagirio-cli has no secret-service command: this build has no secret service"
            ;;
        gnome-keyring | move-to-gnome-keyring) ;;
        *) fail "unknown story $provider" ;;
    esac
    # gnome-keyring asks for its password through gcr's prompter, a GTK window: an X server
    # of our own for it as for カギリオ.
    if [[ -z "${PEER_STORY_DISPLAY:-}" ]]; then
        PEER_STORY_DISPLAY=1 exec "$here/../support/on-own-display" "$self" "${arguments[@]}"
    fi
    root="$(mktemp -d)"
    trap 'rm -rf "$root"' EXIT
    home_of_its_own "$root"
    export QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
    transcript="$root/transcript"
    status=0
    PEER_STORY_INNER=story PEER_STORY_ROOT="$root" \
        timeout 480 dbus-run-session -- "$self" "${arguments[@]}" >"$transcript" \
        2> >(grep -v 'fd limit' >&2) || status=$?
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
client() { timeout 90 "$python" "$here/peer-client.py" "$@"; }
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

# Waits up to 60 s until $1 (a command) succeeds.
wait_until() {
    local tries=1200
    until "$@"; do
        tries=$((tries - 1))
        [[ "$tries" -gt 0 ]] || return 1
        sleep 0.05
    done
}

# The bus's Prompt calls and their answers, one line each (dbus-monitor's profile), so the
# story knows when a client's prompt waits on the provider: カギリオ shows its login window
# while locked whether or not a client waits, and an Esc before the prompt waits would answer
# nothing.
watch_prompts() {
    dbus-monitor --profile --session \
        "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'" \
        "type='method_return'" >"$root/monitor" 2>/dev/null &
    started+=("$!")
    wait_until grep -q 'NameLost' "$root/monitor" || fail "dbus-monitor did not start"
}

# How many Prompt calls the provider has answered: a prompt answered waits for the user.
prompts_waiting() {
    awk -F'\t' '$1 == "mc" && $8 == "Prompt" { asked[$4 " " $3] = 1 }
                $1 == "mr" && (($5 " " $6) in asked) { answered++ }
                END { print answered + 0 }' "$root/monitor"
}
more_prompts_than() { [[ "$(prompts_waiting)" -gt "$1" ]]; }

# --- gnome-keyring ---------------------------------------------------------------------------

gnome_start() {
    # --unlock makes the login keyring with this password, unlocked, as a login would.
    printf '%s' "$password" | timeout 60 gnome-keyring-daemon --unlock --components=secrets \
        >/dev/null || fail "gnome-keyring-daemon did not start"
    wait_until owned || fail "gnome-keyring owns no org.freedesktop.secrets"
    started+=("$(owner_pid)")
}

# gcr's prompter window, the one window gnome-keyring shows.
gnome_prompt_window() {
    local tries=1200 id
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

# カギリオ as installed: kagirio-cli names the program beside it in the activation file.
install_kagirio() {
    mkdir -p "$root/bin"
    cp "$cli" "$root/bin/kagirio-cli"
    ln -s "$program" "$root/bin/kagirio"
    cli="$root/bin/kagirio-cli"
}

# A data folder as the launcher seeds it (its default settings, an empty book), with a master
# password in the form older versions kept it: the first login writes its verifier, as any
# login of an upgraded user does.
kagirio_folder() {
    mkdir -p "$folder"
    cp "$here/../../resources/setting.ini" "$folder/setting.ini"
    printf '1\r\n%s\r\n' "$password" >"$folder/task.dat"
    : >"$folder/data.dat"
}

kagirio_start() {
    install_kagirio
    kagirio_folder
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
        # Esc at the login window ends the program, as it always has: the next client starts
        # it again through the bus, once this one has left the name. (A program that stayed
        # would cost this wait once, and go on.)
        if wait_until ended "$kagirio_pid"; then
            kagirio_pid=""
        fi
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
    local tries=1200
    while kill -0 "$kagirio_pid" 2>/dev/null && [[ "$tries" -gt 0 ]]; do
        tries=$((tries - 1))
        sleep 0.05
    done
    kill -0 "$kagirio_pid" 2>/dev/null && fail "カギリオ did not end"
    kagirio_pid=""
}

# --- the story ---------------------------------------------------------------------------------

# Runs a client in the background, bounded by 30 s, reading file $2: its output and status go
# to files named $1, its process id to background_pid.
background() {
    local name="$1" input="$2"
    shift 2
    (
        status=0
        timeout 30 "$@" <"$input" >"$root/$name.out" 2>"$root/$name.err" || status=$?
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
        secret_of "$case" | timeout 30 secret-tool store --label="参照 $case" \
            service peer-story case "$case" || fail "the store of $case failed"
        look_up "$case" "lookup $case"
    done
}

# Looks up case $1 and says ($2) whether its exact bytes came.
look_up() {
    secret_of "$1" >"$root/expected"
    timeout 30 secret-tool lookup service peer-story case "$1" >"$root/got" ||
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
        timeout 30 "$helper" store >/dev/null || fail "git's helper did not store"
    local answer
    answer="$(printf 'protocol=https\nhost=example.com\n' | timeout 30 "$helper" get)" ||
        fail "git's helper did not get"
    while IFS= read -r line; do
        say "git get: $line"
    done <<<"$answer"
}

story_python() {
    printf '%s' 'ぱいそん🐍' | timeout 30 secret-tool store --label='Python の項目 🐍' \
        service peer-story case python 'アトリビュート' '値 ✓' || fail "the store for python failed"
    client read-and-delete service=peer-story case=python | sed 's/^/python /'
}

story_locked() {
    "${side}_lock"
    local prompts
    prompts="$(prompts_waiting)"
    background locked-escape /dev/null secret-tool lookup service peer-story case japanese
    wait_until more_prompts_than "$prompts" || fail "the locked lookup's prompt did not wait"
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
# secret, many attributes in any Unicode, two items with the same attributes); scripts/move-secrets
# copies them while the user hands the name over on the one bus; カギリオ then gives every item
# back as gnome-keyring did.
story_move_to_kagirio() {
    gnome_start
    local gnome="${started[0]}"
    client create "$here/move-items.jsonl" || fail "gnome-keyring did not take the items"
    client digest >"$root/before"
    say "gnome-keyring keeps $(wc -l <"$root/before") items"
    install_kagirio
    kagirio_folder
    : >"$root/move.out"
    move &
    local mover_pid=$!
    wait_until grep -q '^Now hand' "$root/move.out" ||
        fail "move-secrets did not ask for the switch: $(cat "$root/move.out" "$root/move.err")"
    # The user turns カギリオ's service on, then ends gnome-keyring; move-secrets asks the bus
    # for the name, which starts カギリオ at its login window.
    "$cli" secret-service on --folder "$folder" >/dev/null ||
        fail "kagirio-cli secret-service on failed"
    kill "$gnome"
    wait_until ended "$gnome" || fail "gnome-keyring did not end"
    kagirio_answer login
    wait "$mover_pid" || fail "the run of move-secrets failed"
    said_by_move
    client digest >"$root/after"
    if same_items "$root/before" "$root/after"; then
        say "カギリオ keeps the same $(wc -l <"$root/after") items"
    else
        say "カギリオ keeps other items"
    fi
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# The items move-secrets carries, and what it says, without a secret: none of the items'
# secrets may show in its output (their hex, nor their text when they have one).
no_secret_in() {
    "$python" - "$here/move-items.jsonl" "$@" <<'EOF'
import json, sys
items = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
said = b"".join(open(path, "rb").read() for path in sys.argv[2:])
for item in items:
    secret = bytes.fromhex(item["secret"])
    if item["secret"].encode() in said or (len(secret) > 3 and secret in said):
        sys.exit(f"the secret of {item['label']!r} shows in what move-secrets said")
EOF
}

# Runs move-secrets with the arguments given; what it said goes to the files move.out and
# move.err, checked to hold no secret, and its exit status to move.status.
move() {
    local status=0
    : >"$root/move.out"
    timeout 300 "$python" "$mover" --wait 60 "$@" </dev/null >"$root/move.out" \
        2>"$root/move.err" || status=$?
    echo "$status" >"$root/move.status"
    no_secret_in "$root/move.out" "$root/move.err" || fail "move-secrets showed a secret"
}

# Whether the items of digest file $2 are those of $1: each with the same label, secret bytes
# and content type, and every attribute as it was (a provider may add its own xdg:schema).
same_items() {
    "$python" - "$1" "$2" <<'EOF'
import json, sys
def items(path):
    with open(path, encoding="utf-8") as lines:
        return [json.loads(line) for line in lines]
def kept(given, got):
    label, attributes, secret, content_type = given
    got_label, got_attributes, got_secret, got_type = got
    return ((label, secret, content_type) == (got_label, got_secret, got_type)
            and set(map(tuple, attributes)) <= set(map(tuple, got_attributes)))
before, after = items(sys.argv[1]), items(sys.argv[2])
left = list(after)
for item in before:
    match = next((got for got in left if kept(item, got)), None)
    if match is None:
        sys.exit(f"not carried: {item}")
    left.remove(match)
if left:
    sys.exit(f"more than was carried: {left}")
EOF
}

# What move-secrets said, as transcript lines.
said_by_move() {
    sed 's/^/move-secrets: /' "$root/move.out" "$root/move.err"
    say "move-secrets: exit $(cat "$root/move.status")"
}

# gnome-keyring keeps the hard items on this bus; move-secrets copies them into another
# gnome-keyring on a bus and in a home of its own (the user's old keyring run beside the
# desktop's, say), which then gives every item back as the first did. Moving from a bus into the
# same bus, or into the program that owned the name before, is refused, with nothing copied.
story_move_to_gnome_keyring() {
    gnome_start
    client create "$here/move-items.jsonl" || fail "gnome-keyring did not take the items"
    client digest >"$root/before"
    say "gnome-keyring keeps $(wc -l <"$root/before") items"

    move --from "$DBUS_SESSION_BUS_ADDRESS" --to "$DBUS_SESSION_BUS_ADDRESS"
    say "from this bus to this bus:"
    said_by_move

    local status=0 bus="$DBUS_SESSION_BUS_ADDRESS"
    (
        home_of_its_own "$root/other"
        PEER_STORY_INNER=target PEER_STORY_SOURCE_BUS="$bus" \
            timeout 300 dbus-run-session -- "$self" "${arguments[@]}" 2> >(grep -v 'fd limit' >&2)
    ) || status=$?
    [[ "$status" -eq 0 ]] || fail "the other bus's run ended with $status"
    if same_items "$root/before" "$root/after"; then
        say "the other gnome-keyring keeps the same $(wc -l <"$root/after") items"
    else
        say "the other gnome-keyring keeps other items"
    fi
    client digest >"$root/still"
    cmp -s "$root/before" "$root/still" || fail "the first gnome-keyring's items changed"

    # The user ends gnome-keyring without turning カギリオ's service on: the bus starts
    # gnome-keyring again, and move-secrets does not copy its items into itself.
    : >"$root/move.out"
    move &
    local mover_pid=$!
    wait_until grep -q '^Now hand' "$root/move.out" ||
        fail "move-secrets did not ask for the switch: $(cat "$root/move.out" "$root/move.err")"
    kill "${started[0]}"
    wait "$mover_pid" || fail "the run of move-secrets failed"
    local again
    again="$(owner_pid)"
    [[ -z "$again" ]] || started+=("$again")
    say "handed over to itself:"
    said_by_move
}

# The other bus of story_move_to_gnome_keyring: its own gnome-keyring takes the items from the
# first bus's; their digest goes to the file "after".
story_move_target() {
    gnome_start
    move --from "$PEER_STORY_SOURCE_BUS"
    say "from the first bus to the other:"
    said_by_move
    client digest >"$root/after"
}

case "$provider" in
    gnome-keyring | kagirio)
        watch_prompts
        "${side}_start"
        story_store
        story_lookups
        story_git
        story_python
        story_locked
        story_twenty_locks
        story_listed
        ;;
    move-to-gnome-keyring)
        if [[ "$PEER_STORY_INNER" == target ]]; then
            story_move_target
        else
            story_move_to_gnome_keyring
        fi
        ;;
    move-to-kagirio) story_move_to_kagirio ;;
esac
