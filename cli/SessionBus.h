#pragma once

#include <string>

namespace kagirio::cli {

// Who owns the desktop secret store's name on the user's session bus right now, for the status
// line. The companion speaks no D-Bus itself (it stays free of the program's Qt parts): it asks
// the bus through dbus-send, which comes with every D-Bus installation. The bus is asked only
// when one is there to ask: at DBUS_SESSION_BUS_ADDRESS, or at the user's
// $XDG_RUNTIME_DIR/bus; never through an address that would start a bus of its own.
struct SecretStoreOwner {
    enum class Bus {
        NotAsked,  // no session bus here, or no dbus-send, or no answer within a few seconds
        Free,      // nobody owns the name
        Owned,     // pid (and program: its process name) owns it
    };
    Bus bus = Bus::NotAsked;
    unsigned pid = 0;
    std::string program;
};

SecretStoreOwner secretStoreOwner();

}  // namespace kagirio::cli
