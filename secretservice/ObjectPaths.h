#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "store/EntryHistory.h"

namespace kagirio::secretservice {

// Where each object of the service answers on the bus.
namespace paths {
inline const QString kService = QStringLiteral("/org/freedesktop/secrets");
inline const QString kCollection = QStringLiteral("/org/freedesktop/secrets/collection/kagirio");
inline const QString kDefaultAlias = QStringLiteral("/org/freedesktop/secrets/aliases/default");
inline const QString kNone = QStringLiteral("/");
}  // namespace paths

// What a path names: one of our objects (its kind and, for an item, a stand-in, a session or a
// prompt, which one), or nothing of ours.
struct Target {
    enum class Kind {
        Service,
        Collection,  // by its own path or by the default alias
        Item,
        StandIn,  // a locked search's stand-in
        Session,
        Prompt,
        Folder,  // a path between ours that holds no object: only introspected
        None,
    };
    Kind kind = Kind::None;
    store::EntryIdentity item;
    std::uint64_t number = 0;
};

Target targetOf(const QString& path);

QString itemPath(const store::EntryIdentity& item);
QString standInPath(std::uint64_t number);
QString sessionPath(std::uint64_t number);
QString promptPath(std::uint64_t number);

}  // namespace kagirio::secretservice
