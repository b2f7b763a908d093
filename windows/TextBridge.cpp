#include "windows/TextBridge.h"

#include <algorithm>

#include <QLineEdit>

#include "ui/Clipboard.h"

namespace kagirio::windows {

QString toScreen(const store::Line& line) {
    const std::string utf8 = store::cp932::decode(line);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<store::Line> toLine(const QString& text, store::cp932::EncodeFailure* failure) {
    const QByteArray utf8 = text.toUtf8();
    return store::cp932::encode(std::string_view(utf8.constData(), utf8.size()), failure);
}

std::optional<store::Secret> takeSecret(QString& text) {
    QByteArray utf8 = text.toUtf8();
    wipe(text);
    std::optional<store::Line> bytes =
        store::cp932::encode(std::string_view(utf8.constData(), utf8.size()));
    utf8.fill('\0');
    if (!bytes) {
        return std::nullopt;
    }
    return store::Secret(std::move(*bytes));
}

QByteArray toBytes(const store::Line& line) {
    return QByteArray(line.data(), static_cast<qsizetype>(line.size()));
}

store::Line fromBytes(const QByteArray& bytes) {
    return store::Line(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void wipeField(QLineEdit& field) {
    QString held = field.text();  // shares the field's own characters
    // Static text (a literal) is read-only and holds nothing typed or stored; only text made
    // at run time is overwritten, in place, where the field reads it too.
    if (held.data_ptr().isMutable() && !ui::clipboardShares(held)) {
        QChar* const characters = const_cast<QChar*>(held.constData());
        std::fill(characters, characters + held.size(), QChar(u'\0'));
    }
    held = QString();
    field.setText(QString());  // also lets go of the field's undo history
}

void wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

}  // namespace kagirio::windows
