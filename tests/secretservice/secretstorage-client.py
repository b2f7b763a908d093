#!/usr/bin/python3
# A client of the desktop's secret store through python3-secretstorage, which makes its own
# Diffie-Hellman session (its dhcrypto module) unless the service refuses one.
#   store LABEL HEX NAME=VALUE...   stores the secret's bytes under these attributes
#   read NAME=VALUE...              prints the secret of each item found, in hex
#   delete NAME=VALUE...            deletes each item found
# With --plain first, the session is a plain one, as a client without the cipher opens it.
# Each line of output says whether the session was encrypted.
import sys

import secretstorage
from secretstorage.defines import ALGORITHM_PLAIN, SS_PATH, SS_PREFIX
from secretstorage.dhcrypto import Session
from secretstorage.util import DBusAddressWrapper


def attributes(words):
    return dict(word.split("=", 1) for word in words)


def plain_session(connection):
    service = DBusAddressWrapper(SS_PATH, SS_PREFIX + "Service", connection)
    _, path = service.call("OpenSession", "sv", ALGORITHM_PLAIN, ("s", ""))
    session = Session()
    session.encrypted = False
    session.object_path = path
    return session


def main():
    args = sys.argv[1:]
    connection = secretstorage.dbus_init()
    session = None
    if args[0] == "--plain":
        args = args[1:]
        session = plain_session(connection)
    # get_default_collection would not hand the session on to the items it finds.
    collection = secretstorage.Collection(connection, session=session)
    action = args[0]
    if action == "store":
        item = collection.create_item(args[1], attributes(args[3:]), bytes.fromhex(args[2]),
                                      replace=True)
        print("stored", item.item_path, "encrypted" if item.session.encrypted else "plain")
    elif action == "read":
        for item in collection.search_items(attributes(args[1:])):
            secret = item.get_secret()
            print("secret", secret.hex(), "encrypted" if item.session.encrypted else "plain")
    elif action == "delete":
        for item in collection.search_items(attributes(args[1:])):
            item.delete()
            print("deleted", item.item_path)
    else:
        sys.exit("unknown action " + action)


main()
