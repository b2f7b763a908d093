#pragma once

#include <QString>

#include "secretservice/ObjectPaths.h"

namespace kagirio::secretservice {

namespace interfaces {
inline const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
inline const QString kCollection = QStringLiteral("org.freedesktop.Secret.Collection");
inline const QString kItem = QStringLiteral("org.freedesktop.Secret.Item");
inline const QString kSession = QStringLiteral("org.freedesktop.Secret.Session");
inline const QString kPrompt = QStringLiteral("org.freedesktop.Secret.Prompt");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
}  // namespace interfaces

// The interface an object of this kind has besides the standard ones (empty for none).
QString interfaceOf(Target::Kind kind);

// The <interface> elements of an object of this kind, standard ones included, without the
// <node> around them.
QString interfaceXml(Target::Kind kind);

}  // namespace kagirio::secretservice
