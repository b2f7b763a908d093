#include "exchange/KeePassXmlReader.h"

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "exchange/ExchangeError.h"
#include "store/Entry.h"
#include "store/Secret.h"

namespace kagirio::exchange {

namespace {

void wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

std::string toUtf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// The keys keepers keep a one-time password's secret and settings under: KeePassXC's "otp",
// KeePass's "TimeOtp-Secret-Base32" and the like, the older plug-ins' "TOTP Seed".
bool isTotpKey(const QString& key) {
    return key.compare(u"otp", Qt::CaseInsensitive) == 0 || key.startsWith(u"TOTP ") ||
           key.startsWith(u"TimeOtp-") || key.startsWith(u"HmacOtp-");
}

// One entry as read: its four strings as UTF-8, wiped when done with, where it stood and what
// it has that the store does not keep.
class ReadEntry {
  public:
    ReadEntry(std::size_t number, int group) : number_(number), group_(group) {}
    ReadEntry(const ReadEntry&) = delete;
    ReadEntry& operator=(const ReadEntry&) = delete;
    ~ReadEntry() {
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
        } else if (!value.isEmpty()) {
            lose(key == u"Notes" ? Lost::Notes : isTotpKey(key) ? Lost::Totp : Lost::CustomFields);
        }
    }

    void lose(Lost what) {
        for (const Lost already : lost_) {
            if (already == what) {
                return;
            }
        }
        lost_.push_back(what);
    }

    RowFields fields(std::string_view group) const {
        return RowFields{title_, url_, login_, password_, group};
    }
    std::span<const Lost> lost() const { return lost_; }
    std::size_t number() const { return number_; }
    int group() const { return group_; }

  private:
    std::size_t number_;
    int group_;  // -1: outside every group
    std::string title_;
    std::string url_;
    std::string login_;
    std::string password_;
    std::vector<Lost> lost_;
};

struct Group {
    int parent = -1;
    std::size_t depth = 1;  // the file's top group is 1
    QString uuid;
    QString name;
};

// An element open in the walk, and the group the elements inside it stand in.
struct Open {
    bool isGroup = false;
    int group = -1;
};

class Reader {
  public:
    Reader(const QString& text, const KeePassXmlReader::EntryHandler& handleEntry)
        : xml_(text), handleEntry_(handleEntry) {}

    // The whole file first, then the entries: the recycle bin is named in Meta, which may
    // stand after Root, and a group's UUID may follow its entries.
    void run() {
        if (!readToRoot() || xml_.name() != u"KeePassFile") {
            stopIfBroken();
            throw ExchangeError(fileFault(Problem::NotKeePassXml));
        }
        walk();
        stopIfBroken();
        handOver();
    }

  private:
    // Up to the root element; false at a document type. KeePass writes none, and one could
    // declare entities, which the reader expands with no bound on the whole: a small file
    // would grow to gigabytes.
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

    // A plain walk, not a recursive one: however deep a file nests its elements, the stack
    // stays flat. Every Entry is read, whatever element holds it.
    void walk() {
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (!open_.empty()) {
                    open_.pop_back();
                }
            } else if (token == QXmlStreamReader::StartElement) {
                takeElement();
            }
        }
    }

    void takeElement() {
        const int group = open_.empty() ? -1 : open_.back().group;
        const bool inGroup = !open_.empty() && open_.back().isGroup;
        if (xml_.name() == u"Entry") {
            readEntry(group);
        } else if (xml_.name() == u"RecycleBinEnabled") {
            recycleBinEnabled_ = xml_.readElementText().compare(u"False", Qt::CaseInsensitive);
        } else if (xml_.name() == u"RecycleBinUUID") {
            recycleBin_ = xml_.readElementText();
        } else if (inGroup && xml_.name() == u"UUID") {
            groups_[static_cast<std::size_t>(group)].uuid = xml_.readElementText();
        } else if (inGroup && xml_.name() == u"Name") {
            groups_[static_cast<std::size_t>(group)].name = xml_.readElementText();
        } else if (xml_.name() == u"Group") {
            const std::size_t depth =
                group < 0 ? 1 : groups_[static_cast<std::size_t>(group)].depth + 1;
            groups_.push_back(Group{group, depth, {}, {}});
            open_.push_back(Open{true, static_cast<int>(groups_.size() - 1)});
        } else {
            open_.push_back(Open{false, group});
        }
    }

    void readEntry(int group) {
        auto entry = std::make_unique<ReadEntry>(++entries_, group);
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"String") {
                readString(*entry);
            } else if (xml_.name() == u"Binary") {
                entry->lose(Lost::Attachments);
                xml_.skipCurrentElement();
            } else if (xml_.name() == u"History") {
                readHistory(*entry);
            } else if (xml_.name() == u"Tags") {
                if (!xml_.readElementText().trimmed().isEmpty()) {
                    entry->lose(Lost::Tags);
                }
            } else {
                xml_.skipCurrentElement();  // Times, AutoType and the like
            }
        }
        stopIfBroken();
        if (group >= 0 && groups_[static_cast<std::size_t>(group)].depth > 1) {
            entry->lose(Lost::Groups);
        }
        read_.push_back(std::move(entry));
    }

    void readHistory(ReadEntry& entry) {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"Entry") {
                entry.lose(Lost::History);
            }
            xml_.skipCurrentElement();
        }
    }

    void readString(ReadEntry& entry) {
        QString key;
        QString value;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"Key") {
                key = xml_.readElementText();
            } else if (xml_.name() == u"Value") {
                const auto encrypted = xml_.attributes().value(QStringLiteral("Protected"));
                if (encrypted.compare(u"True", Qt::CaseInsensitive) == 0) {
                    throw ExchangeError(
                        rowFault(Problem::ProtectedValue, entry.number(), Counted::Entry));
                }
                wipe(value);
                value = xml_.readElementText();
            } else {
                xml_.skipCurrentElement();
            }
        }
        entry.set(key, value);
        wipe(value);
    }

    // Groups come before the groups inside them, so one pass marks the bin and all below it.
    std::vector<bool> groupsInBin() const {
        std::vector<bool> inBin(groups_.size(), false);
        if (!recycleBinEnabled_ || recycleBin_.isEmpty()) {
            return inBin;
        }
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            const int parent = groups_[g].parent;
            inBin[g] = groups_[g].uuid == recycleBin_ ||
                       (parent >= 0 && inBin[static_cast<std::size_t>(parent)]);
        }
        return inBin;
    }

    // The names of the groups an entry stands in, below the top one, "/" between them. No
    // title can be longer than the store's longest: a longer path, or one through more groups
    // than that, is given as none.
    std::string pathOf(int group) const {
        std::vector<const QString*> names;
        std::size_t steps = 0;
        for (int g = group; g >= 0; g = groups_[static_cast<std::size_t>(g)].parent) {
            if (++steps > store::kMaxTitleBytes) {
                return {};
            }
            const Group& at = groups_[static_cast<std::size_t>(g)];
            if (at.parent >= 0 && !at.name.isEmpty()) {
                names.push_back(&at.name);
            }
        }
        std::string path;
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            if (!path.empty()) {
                path += '/';
            }
            path += toUtf8(**name);
            if (path.size() > store::kMaxTitleBytes) {
                return {};
            }
        }
        return path;
    }

    void handOver() {
        const std::vector<bool> inBin = groupsInBin();
        for (const std::unique_ptr<ReadEntry>& entry : read_) {
            const int group = entry->group();
            if (group >= 0 && inBin[static_cast<std::size_t>(group)]) {
                continue;
            }
            const std::string path = pathOf(group);
            handleEntry_(entry->number(), entry->fields(path), entry->lost());
        }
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
    std::vector<std::unique_ptr<ReadEntry>> read_;
    std::vector<Group> groups_;
    std::vector<Open> open_;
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
