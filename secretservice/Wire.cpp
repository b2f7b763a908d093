/*
 * Converts between D-Bus arguments and the types the service and the store work with, and wipes
 * byte arrays that held secrets. The stream operators define a secret's layout on the wire;
 * registerWireTypes has to run before QtDBus can marshal these types. The read functions share one
 * template, which checks the type before it touches the caller's value.
 */
#include "secretservice/Wire.h"

#include <openssl/crypto.h>

#include <QDBusMetaType>

namespace kagirio::secretservice {

// The order of the fields is the signature (oayays), and operator>> must read them in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const WireSecret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// QVariantMap needs no line here, as QtDBus knows a{sv} by itself.
void registerWireTypes() {
    qDBusRegisterMetaType<WireSecret>();
    qDBusRegisterMetaType<WireAttributes>();
    qDBusRegisterMetaType<WireSecrets>();
    qDBusRegisterMetaType<ObjectPaths>();
}

namespace {
template <typename T>
bool readAs(const QVariant& argument, const char* signature, T& value) {
    if (argument.canConvert<QDBusArgument>() &&
        argument.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument wire = argument.value<QDBusArgument>();
        // The signature is compared before reading, because extracting a mismatched argument would
        // not report an error. On false, value is left as it was.
        if (wire.currentSignature() != QLatin1String(signature)) {
            return false;
        }
        wire >> value;
        return true;
    }
    if (argument.metaType() == QMetaType::fromType<T>()) {
        value = argument.value<T>();
        return true;
    }
    return false;
}
}  // namespace

bool readSecret(const QVariant& argument, WireSecret& secret) {
    return readAs(argument, "(oayays)", secret);
}

bool readAttributes(const QVariant& argument, WireAttributes& attributes) {
    return readAs(argument, "a{ss}", attributes);
}

bool readPaths(const QVariant& argument, ObjectPaths& paths) {
    return readAs(argument, "ao", paths);
}

bool readProperties(const QVariant& argument, QVariantMap& properties) {
    return readAs(argument, "a{sv}", properties);
}

// An example of the two orders: U+1F600 starts with the unit D83D in UTF-16 and so comes before
// U+FF5E, but in UTF-8 its first byte F0 comes after EF.
store::ItemAttributes toStore(const WireAttributes& attributes) {
    store::ItemAttributes pairs;
    pairs.reserve(static_cast<std::size_t>(attributes.size()));
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        pairs.emplace_back(it.key().toStdString(), it.value().toStdString());
    }
    // QMap orders by UTF-16 code units, the store by bytes: they differ beyond U+FFFF.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

WireAttributes fromStore(const store::ItemAttributes& attributes) {
    WireAttributes map;
    for (const auto& [name, value] : attributes) {
        map.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    return map;
}

void wipe(QByteArray& bytes) {
    // On a shared array data() would detach, and the wipe would hit a fresh copy; such an array is
    // only let go.
    if (!bytes.isEmpty() && bytes.isDetached()) {
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    bytes.clear();
}

}  // namespace kagirio::secretservice
