#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "store/SecretItems.h"

namespace kagirio::secretservice {

// A secret as the protocol carries it, (oayays): the session it is sealed for, the session's
// parameters (the IV), the value, and its content type.
struct WireSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

using WireAttributes = QMap<QString, QString>;          // a{ss}
using WireSecrets = QMap<QDBusObjectPath, WireSecret>;  // a{o(oayays)}
using ObjectPaths = QList<QDBusObjectPath>;             // ao

QDBusArgument& operator<<(QDBusArgument& argument, const WireSecret& secret);
const QDBusArgument& operator>>(const QDBusArgument& argument, WireSecret& secret);

// Makes the types above known to QtDBus; once per process is enough, more does no harm.
void registerWireTypes();

// A call's argument as a type, whether QtDBus handed it over as that type already or as a
// QDBusArgument still to read (as it does for every complex type a virtual object receives).
// False when it holds something else.
bool readSecret(const QVariant& argument, WireSecret& secret);
bool readAttributes(const QVariant& argument, WireAttributes& attributes);
bool readPaths(const QVariant& argument, ObjectPaths& paths);
bool readProperties(const QVariant& argument, QVariantMap& properties);

// Attributes between the wire's map and the store's sorted pairs of UTF-8 bytes.
store::ItemAttributes toStore(const WireAttributes& attributes);
WireAttributes fromStore(const store::ItemAttributes& attributes);

// Overwrites the bytes of an array that holds a secret, when nothing else shares them.
void wipe(QByteArray& bytes);

}  // namespace kagirio::secretservice

Q_DECLARE_METATYPE(kagirio::secretservice::WireSecret)
