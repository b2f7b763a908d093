#include "exchange/KeePassXmlReader.h"

#include <string>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "exchange/ExchangeError.h"
#include "store/Secret.h"

namespace kagirio::exchange {

namespace {

void wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

// The four strings of one entry as UTF-8, wiped when done with.
class EntryStrings {
  public:
    EntryStrings() = default;
    EntryStrings(const EntryStrings&) = delete;
    EntryStrings& operator=(const EntryStrings&) = delete;
    ~EntryStrings() {
        for (std::string* text : {&title_, &url_, &login_, &password_}) {
            store::wipe(*text);
        }
    }

    void set(const QString& key, const QString& value) {
        std::string* text = key == u"Title"      ? &title_
                            : key == u"URL"      ? &url_
                            : key == u"UserName" ? &login_
                            : key == u"Password" ? &password_
                                                 : nullptr;
        if (text != nullptr) {
            QByteArray utf8 = value.toUtf8();
            store::wipe(*text);
            text->assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            utf8.fill('\0');
        }
    }

    RowFields fields() const { return RowFields{title_, url_, login_, password_}; }

  private:
    std::string title_;
    std::string url_;
    std::string login_;
    std::string password_;
};

class Reader {
  public:
    Reader(const QString& text, const KeePassXmlReader::EntryHandler& handleEntry)
        : xml_(text), handleEntry_(handleEntry) {}

    void run() {
        if (!readToRoot() || xml_.name() != u"KeePassFile") {
            stopIfBroken();
            throw ExchangeError(fileFault(Problem::NotKeePassXml));
        }
        // A plain walk, not a recursive one: however deep a file nests its groups, the stack
        // stays flat.
        while (!xml_.atEnd()) {
            if (xml_.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            if (xml_.name() == u"Entry") {
                readEntry();
            } else if (xml_.name() == u"RecycleBinEnabled") {
                recycleBinEnabled_ = xml_.readElementText().compare(u"False", Qt::CaseInsensitive);
            } else if (xml_.name() == u"RecycleBinUUID") {
                recycleBin_ = xml_.readElementText();
            } else if (xml_.name() == u"Group") {
                skipIfRecycleBin();
            }
        }
        stopIfBroken();
    }

  private:
    // Up to the root element; false at a document type. KeePass writes none, and one could
    // declare entities, which the reader expands with no bound on the whole: a small file
    // would grow to gigabytes on the window's thread.
    bool readToRoot() {
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::DTD) {
                return false;
            }
            if (token == QXmlStreamReader::StartElement) {
                return true;
            }
        }
        return false;
    }

    // The group the keeper moves deleted entries to holds no entry the user keeps: its
    // entries (and any group inside it) are not taken. A group names itself first (UUID).
    // Groups that open straight into another group are gone through in a loop, not by
    // recursion, as the walk above.
    void skipIfRecycleBin() {
        do {
            if (!xml_.readNextStartElement()) {
                return;  // an empty group
            }
        } while (xml_.name() == u"Group");
        if (xml_.name() == u"Entry") {
            readEntry();  // a group without a name of its own: no bin
            return;
        }
        if (xml_.name() != u"UUID") {
            xml_.skipCurrentElement();
            return;
        }
        const QString uuid = xml_.readElementText();
        if (recycleBinEnabled_ && !recycleBin_.isEmpty() && uuid == recycleBin_) {
            xml_.skipCurrentElement();  // the rest of the group
        }
    }

    void readEntry() {
        const std::size_t number = ++entries_;
        EntryStrings strings;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"String") {
                readString(strings, number);
            } else {
                xml_.skipCurrentElement();  // History, Times, AutoType and the like
            }
        }
        stopIfBroken();
        handleEntry_(number, strings.fields());
    }

    void readString(EntryStrings& strings, std::size_t number) {
        QString key;
        QString value;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"Key") {
                key = xml_.readElementText();
            } else if (xml_.name() == u"Value") {
                const auto encrypted = xml_.attributes().value(QStringLiteral("Protected"));
                if (encrypted.compare(u"True", Qt::CaseInsensitive) == 0) {
                    throw ExchangeError(rowFault(Problem::ProtectedValue, number, Counted::Entry));
                }
                wipe(value);
                value = xml_.readElementText();
            } else {
                xml_.skipCurrentElement();
            }
        }
        strings.set(key, value);
        wipe(value);
    }

    void stopIfBroken() const {
        if (xml_.hasError()) {
            throw ExchangeError(
                rowFault(Problem::BrokenXml, static_cast<std::size_t>(xml_.lineNumber())));
        }
    }

    QXmlStreamReader xml_;
    const KeePassXmlReader::EntryHandler& handleEntry_;
    std::size_t entries_ = 0;
    QString recycleBin_;
    bool recycleBinEnabled_ = true;
};

}  // namespace

void KeePassXmlReader::read(std::string_view utf8, const EntryHandler& handleEntry) {
    // Given as Unicode text, the reader keeps to it whatever encoding the file declares: the
    // bytes were told apart already.
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    try {
        Reader(text, handleEntry).run();
    } catch (...) {
        wipe(text);
        throw;
    }
    wipe(text);
}

}  // namespace kagirio::exchange
