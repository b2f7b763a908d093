#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "store/Cp932.h"
#include "store/Line.h"
#include "store/Secret.h"

namespace kagirio::windows {

// Stored lines are CP932 bytes; the screen shows Unicode. These are the only crossings.

// For display only: bytes that do not decode show as U+FFFD.
QString toScreen(const store::Line& line);
// Typed text as a line; nullopt (and *failure) when a character has no CP932 form.
std::optional<store::Line> toLine(const QString& text,
                                  store::cp932::EncodeFailure* failure = nullptr);
// Typed secret text as bytes; the given text is wiped. nullopt when it has no CP932 form.
std::optional<store::Secret> takeSecret(QString& text);

// A list item or holder keeps the stored bytes themselves.
QByteArray toBytes(const store::Line& line);
store::Line fromBytes(const QByteArray& bytes);

// Overwrites a string's characters before letting it go.
void wipe(QString& text);

}  // namespace kagirio::windows
