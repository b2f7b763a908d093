#!/usr/bin/python3
# A client of the desktop's secret store through python3-secretstorage, which makes its own
# Diffie-Hellman session (its dhcrypto module) unless the service refuses one.
#   store LABEL HEX NAME=VALUE...   stores the secret's bytes under these attributes
#   read NAME=VALUE...              prints the secret of each item found, in hex
# Each line of output says whether the session was encrypted.
import sys

import secretstorage


def attributes(words):
    return dict(word.split("=", 1) for word in words)


def main():
    connection = secretstorage.dbus_init()
    collection = secretstorage.get_default_collection(connection)
    action = sys.argv[1]
    if action == "store":
        item = collection.create_item(sys.argv[2], attributes(sys.argv[4:]),
                                      bytes.fromhex(sys.argv[3]), replace=True)
        print("stored", item.item_path, "encrypted" if item.session.encrypted else "plain")
    elif action == "read":
        for item in collection.search_items(attributes(sys.argv[2:])):
            secret = item.get_secret()
            print("secret", secret.hex(), "encrypted" if item.session.encrypted else "plain")
    else:
        sys.exit("unknown action " + action)


main()
