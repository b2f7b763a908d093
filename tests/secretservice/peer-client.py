#!/usr/bin/python3
# A client of the desktop's secret store through python3-secretstorage (and jeepney, which it
# is built on), for the peer story: each command prints what any provider should answer alike,
# so two providers' transcripts can be compared line by line.
#   peer-client.py read-and-delete NAME=VALUE...   the one item matching, read through a plain
#                                                   and a dh-ietf1024-sha256-aes128-cbc-pkcs7
#                                                   session, then deleted
#   peer-client.py lock                            locks the default collection
#   peer-client.py unlock                          unlocks it, through the provider's prompt
#   peer-client.py alias                           what /org/freedesktop/secrets/aliases/default is
#   peer-client.py create FILE                     the items of FILE (see read_items), one by one
#   peer-client.py digest NAME=VALUE...            one line for every matching item (label,
#                                                   attributes, secret and content type)
#   peer-client.py fill COUNT [COLLECTION]         COUNT items of the benchmark's kind, in the
#                                                   default collection or the one at that path
#   peer-client.py owner                           the process that owns org.freedesktop.secrets
# Every wait for a provider's answer or prompt is bounded; the exit status is 0 only when the
# provider answered as asked.
import json
import sys

import secretstorage
from jeepney import MatchRule, MessageType, new_method_call
from secretstorage.dhcrypto import Session
from secretstorage.util import DBusAddressWrapper, format_secret

SERVICE_PATH = "/org/freedesktop/secrets"
DEFAULT_ALIAS = "/org/freedesktop/secrets/aliases/default"
PREFIX = "org.freedesktop.Secret."
# A provider answers a call at once; a prompt waits for the person in front of the screen, whom
# the story answers within seconds.
CALL_SECONDS = 20
PROMPT_SECONDS = 60


def fail(message):
    print(f"peer-client: {message}", file=sys.stderr)
    sys.exit(1)


def call(connection, path, interface, method, signature="", *body):
    wrapper = DBusAddressWrapper(path, interface, connection)
    message = new_method_call(wrapper, method, signature, body)
    reply = connection.send_and_get_reply(message, timeout=CALL_SECONDS)
    if reply.header.message_type == MessageType.error:
        fail(f"{method} on {path} failed: {reply.header.fields} {reply.body}")
    return reply.body


def service_call(connection, method, signature="", *body):
    return call(connection, SERVICE_PATH, PREFIX + "Service", method, signature, *body)


def property_of(connection, path, interface, name):
    (signature, value), = call(connection, path, "org.freedesktop.DBus.Properties", "Get", "ss",
                               PREFIX + interface, name)
    return value


def plain_session(connection):
    """A session without encryption; secretstorage itself only falls back to one."""
    output, path = service_call(connection, "OpenSession", "sv", "plain", ("s", ""))
    session = Session()
    session.encrypted = False
    session.object_path = path
    return session


def dh_session(connection):
    session = secretstorage.util.open_session(connection)
    if not session.encrypted:
        fail("the provider refused dh-ietf1024-sha256-aes128-cbc-pkcs7 and gave a plain session")
    return session


def run_prompt(connection, prompt):
    """Runs a prompt; True when it completed, False when it was dismissed."""
    rule = MatchRule(path=prompt, interface=PREFIX + "Prompt", member="Completed",
                     type=MessageType.signal)
    with connection.filter(rule) as signals:
        call(connection, prompt, PREFIX + "Prompt", "Prompt", "s", "")
        try:
            dismissed, _result = connection.recv_until_filtered(signals,
                                                                timeout=PROMPT_SECONDS).body
        except TimeoutError:
            fail(f"the prompt {prompt} did not complete within {PROMPT_SECONDS} s")
    return not dismissed


def unlock(connection, paths):
    unlocked, prompt = service_call(connection, "Unlock", "ao", paths)
    if prompt == "/":
        return True
    return run_prompt(connection, prompt)


def default_collection(connection):
    path, = service_call(connection, "ReadAlias", "s", "default")
    if path == "/":
        fail("there is no default collection")
    return path


def attributes_of(arguments):
    wanted = {}
    for argument in arguments:
        name, separator, value = argument.partition("=")
        if not separator:
            fail(f"not NAME=VALUE: {argument}")
        wanted[name] = value
    return wanted


def search(connection, wanted):
    unlocked, locked = service_call(connection, "SearchItems", "a{ss}", wanted)
    if locked:
        fail(f"{len(locked)} matching items are locked")
    return unlocked


def secret_through(connection, item, session):
    (path, parameters, value, content_type), = call(connection, item, PREFIX + "Item",
                                                    "GetSecret", "o", session.object_path)
    if session.encrypted:
        value = secretstorage.Item(connection, item, session).get_secret()
    return bytes(value), content_type


def shown(secret):
    """A secret as one line: UTF-8 text as it is, other bytes in hex."""
    try:
        text = secret.decode("utf-8")
        if text.isprintable():
            return repr(text)
    except UnicodeDecodeError:
        pass
    return "bytes " + secret.hex()


def read_and_delete(connection, arguments):
    wanted = attributes_of(arguments)
    items = search(connection, wanted)
    if len(items) != 1:
        fail(f"{len(items)} items match {wanted}, not 1")
    item = items[0]
    print("label:", property_of(connection, item, "Item", "Label"))
    for name, session in (("plain", plain_session(connection)),
                          ("dh-ietf1024-sha256-aes128-cbc-pkcs7", dh_session(connection))):
        secret, content_type = secret_through(connection, item, session)
        print(f"{name}: {shown(secret)} {content_type}")
    prompt, = call(connection, item, PREFIX + "Item", "Delete")
    if prompt != "/" and not run_prompt(connection, prompt):
        fail("the deletion's prompt was dismissed")
    print("left after deleting:", len(search(connection, wanted)))


def alias(connection):
    collection = default_collection(connection)
    # The alias is an object of its own, which answers as the collection does.
    locked = property_of(connection, DEFAULT_ALIAS, "Collection", "Locked")
    items = property_of(connection, DEFAULT_ALIAS, "Collection", "Items")
    same = sorted(items) == sorted(property_of(connection, collection, "Collection", "Items"))
    print(f"default alias: a collection, {'locked' if locked else 'unlocked'},",
          f"{'the same items' if same else 'other items'} as ReadAlias's")


def read_items(path):
    """Items as JSON lines: {"label", "attributes", "secret" (hex), "content_type"}."""
    with open(path, encoding="utf-8") as lines:
        return [json.loads(line) for line in lines if line.strip()]


def create(connection, path):
    collection = default_collection(connection)
    session = dh_session(connection)
    for item in read_items(path):
        properties = {
            PREFIX + "Item.Label": ("s", item["label"]),
            PREFIX + "Item.Attributes": ("a{ss}", item["attributes"]),
        }
        secret = format_secret(session, bytes.fromhex(item["secret"]), item["content_type"])
        made, prompt = call(connection, collection, PREFIX + "Collection", "CreateItem",
                            "a{sv}(oayays)b", properties, secret, False)
        if made == "/":
            fail("CreateItem answered with a prompt in an unlocked collection")


def digest(connection, arguments):
    session = dh_session(connection)
    lines = []
    for item in search(connection, attributes_of(arguments)):
        secret, content_type = secret_through(connection, item, session)
        record = [property_of(connection, item, "Item", "Label"),
                  sorted(property_of(connection, item, "Item", "Attributes").items()),
                  secret.hex(), content_type]
        lines.append(json.dumps(record, ensure_ascii=False))
    for line in sorted(lines):
        print(line)


def fill(connection, count, collection=None):
    """COUNT items like those a browser and git keep, made in one connection and session."""
    collection = collection or default_collection(connection)
    session = dh_session(connection)
    for number in range(count):
        properties = {
            PREFIX + "Item.Label": ("s", f"Git: https://host{number}.example.com/"),
            PREFIX + "Item.Attributes": ("a{ss}", {
                "xdg:schema": "org.gnome.keyring.NetworkPassword",
                "protocol": "https", "server": f"host{number}.example.com",
                "user": f"user{number}"}),
        }
        secret = format_secret(session, f"password-{number:05d}".encode(), "text/plain")
        call(connection, collection, PREFIX + "Collection", "CreateItem", "a{sv}(oayays)b",
             properties, secret, False)


def owner(connection):
    bus = DBusAddressWrapper("/org/freedesktop/DBus", "org.freedesktop.DBus", connection)
    bus.bus_name = "org.freedesktop.DBus"
    name, = bus.call("GetNameOwner", "s", "org.freedesktop.secrets")
    pid, = bus.call("GetConnectionUnixProcessID", "s", name)
    print(pid)


def main():
    if len(sys.argv) < 2:
        fail("usage: peer-client.py COMMAND [ARGUMENTS]")
    command, arguments = sys.argv[1], sys.argv[2:]
    connection = secretstorage.dbus_init()
    if command == "read-and-delete":
        read_and_delete(connection, arguments)
    elif command == "lock":
        service_call(connection, "Lock", "ao", [default_collection(connection)])
    elif command == "unlock":
        print("unlocked" if unlock(connection, [default_collection(connection)]) else "dismissed")
    elif command == "alias":
        alias(connection)
    elif command == "create":
        create(connection, arguments[0])
    elif command == "digest":
        digest(connection, arguments)
    elif command == "fill":
        fill(connection, int(arguments[0]), *arguments[1:2])
    elif command == "owner":
        owner(connection)
    else:
        fail(f"unknown command {command}")


if __name__ == "__main__":
    main()
