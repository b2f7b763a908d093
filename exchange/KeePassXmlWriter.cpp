#include "exchange/KeePassXmlWriter.h"

#include <algorithm>
#include <array>
#include <string>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QXmlStreamWriter>

#include "exchange/ExchangeError.h"
#include "exchange/ExportText.h"
#include "store/Cp932.h"

namespace kagirio::exchange {

namespace {

const QString kGroupName = QStringLiteral("カギリオ");

// XML 1.0 allows no control character but TAB, LF and CR, not even escaped. Stored lines hold
// neither LF nor CR, and a CP932 byte below 0x20 is always a character of its own.
void requireXmlText(const store::Entry& entry, std::size_t number) {
    for (const store::Line* field : {&entry.title, &entry.url, &entry.login, &entry.password}) {
        const bool control = std::any_of(field->begin(), field->end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 && c != '\t';
        });
        if (control) {
            throw ExchangeError(titledFault(Problem::NotXmlText, entry, number));
        }
    }
}

// A fresh identity, as every group and entry of the format carries one: 16 random bytes in
// Base64. They need to differ, not to be secret, so the fast generator does.
QString freshUuid() {
    std::array<quint32, 4> words{};
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toBase64());
}

void writeString(QXmlStreamWriter& xml, const QString& key, const store::Line& line,
                 store::EntryField field) {
    std::string utf8 = store::cp932::decode(exportedText(line, field));
    QString value = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    store::wipe(utf8);
    xml.writeStartElement(QStringLiteral("String"));
    xml.writeTextElement(QStringLiteral("Key"), key);
    xml.writeStartElement(QStringLiteral("Value"));
    if (field == store::EntryField::Password) {
        xml.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
    }
    xml.writeCharacters(value);
    xml.writeEndElement();
    xml.writeEndElement();
    value.fill(QChar(u'\0'));
}

void writeEntry(QXmlStreamWriter& xml, const store::Entry& entry) {
    xml.writeStartElement(QStringLiteral("Entry"));
    xml.writeTextElement(QStringLiteral("UUID"), freshUuid());
    writeString(xml, QStringLiteral("Title"), entry.title, store::EntryField::Title);
    writeString(xml, QStringLiteral("UserName"), entry.login, store::EntryField::Login);
    writeString(xml, QStringLiteral("Password"), entry.password, store::EntryField::Password);
    writeString(xml, QStringLiteral("URL"), entry.url, store::EntryField::Url);
    xml.writeEndElement();
}

// Room for the whole file at once, so the text holding the passwords is not copied while it
// grows: a stored byte takes at most six as escaped UTF-8 ("&" as "&amp;"), and an entry's
// tags, identity and indentation take less than 400.
qsizetype roomFor(std::span<const store::Entry> entries) {
    std::size_t bytes = 1024;
    for (const store::Entry& entry : entries) {
        bytes += 6 * (entry.title.size() + entry.url.size() + entry.login.size() +
                      entry.password.size()) +
                 400;
    }
    return static_cast<qsizetype>(bytes);
}

}  // namespace

store::Secret KeePassXmlWriter::write(std::span<const store::Entry> entries) {
    std::size_t number = 0;
    for (const store::Entry& entry : entries) {
        requireText(entry, ++number);
        requireXmlText(entry, number);
    }
    QByteArray out;
    out.reserve(roomFor(entries));
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);  // one tab per level, as KeePass writes it
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("KeePassFile"));
    xml.writeStartElement(QStringLiteral("Meta"));
    xml.writeTextElement(QStringLiteral("Generator"), kGroupName);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("UUID"), freshUuid());
    xml.writeTextElement(QStringLiteral("Name"), kGroupName);
    for (const store::Entry& entry : entries) {
        writeEntry(xml, entry);
    }
    xml.writeEndDocument();
    store::Secret bytes(std::string(out.constData(), static_cast<std::size_t>(out.size())));
    out.fill('\0');
    return bytes;
}

}  // namespace kagirio::exchange
