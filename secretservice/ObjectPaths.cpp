/*
 * Translates between the service's object paths and what they name. targetOf reads a path by its
 * form alone, so a Target can name an item, session or prompt that does not exist, and the caller
 * has to look it up. The path builders write exactly the form that targetOf reads back.
 */
#include "secretservice/ObjectPaths.h"

#include <QStringList>

namespace kagirio::secretservice {

namespace {

const QString kItemPrefix = paths::kCollection + u'/';
// This prefix itself begins with kItemPrefix, so the order of the tests in targetOf matters.
const QString kStandInPrefix = paths::kCollection + QStringLiteral("/locked/");
const QString kSessionPrefix = QStringLiteral("/org/freedesktop/secrets/session/");
const QString kPromptPrefix = QStringLiteral("/org/freedesktop/secrets/prompt/");

// Capital letters are refused, because itemPath writes small ones and an identity is to have one
// path.
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') {
        return c.unicode() - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c.unicode() - u'a' + 10;
    }
    return -1;
}

// Decimal without sign or leading zero, so each number has one path.
std::optional<std::uint64_t> numberOf(QStringView digits) {
    // Eighteen digits at most keep the sum below from overflowing: 999999999999999999 is well
    // under the 64-bit limit of about 1.8e19. A lone 0 passes, 07 does not.
    if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == u'0')) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
    }
    return number;
}

std::optional<store::EntryIdentity> identityOf(QStringView hex) {
    store::EntryIdentity identity;
    // Two digits for each byte, no more and no fewer, so the loop can index without further
    // checks.
    if (hex.size() != 2 * static_cast<qsizetype>(identity.bytes.size())) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < identity.bytes.size(); ++i) {
        const int high = hexValue(hex[static_cast<qsizetype>(2 * i)]);
        const int low = hexValue(hex[static_cast<qsizetype>(2 * i + 1)]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The first digit is the high half: a3 gives 10 * 16 + 3 = 163.
        identity.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return identity;
}

Target numbered(Target::Kind kind, QStringView digits) {
    const std::optional<std::uint64_t> number = numberOf(digits);
    // A malformed number gives the default Target, whose kind is None.
    return number ? Target{kind, {}, *number} : Target{};
}

}  // namespace

Target targetOf(const QString& path) {
    using Kind = Target::Kind;
    if (path == paths::kService) {
        return Target{Kind::Service, {}, 0};
    }
    if (path == paths::kCollection || path == paths::kDefaultAlias) {
        return Target{Kind::Collection, {}, 0};
    }
    if (path == QLatin1String("/org/freedesktop/secrets/collection") ||
        path == QLatin1String("/org/freedesktop/secrets/aliases") ||
        path == QLatin1String("/org/freedesktop/secrets/session") ||
        path == QLatin1String("/org/freedesktop/secrets/prompt") ||
        path == paths::kCollection + QLatin1String("/locked")) {
        return Target{Kind::Folder, {}, 0};
    }
    // Has to come before the item test: a path under locked/ also starts with the item prefix and
    // would be read as a malformed identity.
    if (path.startsWith(kStandInPrefix)) {
        return numbered(Kind::StandIn, QStringView(path).mid(kStandInPrefix.size()));
    }
    if (path.startsWith(kItemPrefix)) {
        const std::optional<store::EntryIdentity> item =
            identityOf(QStringView(path).mid(kItemPrefix.size()));
        return item ? Target{Kind::Item, *item} : Target{};
    }
    if (path.startsWith(kSessionPrefix)) {
        return numbered(Kind::Session, QStringView(path).mid(kSessionPrefix.size()));
    }
    if (path.startsWith(kPromptPrefix)) {
        return numbered(Kind::Prompt, QStringView(path).mid(kPromptPrefix.size()));
    }
    return {};
}

// The inverse of identityOf: byte 163 is written as a3, high half first.
QString itemPath(const store::EntryIdentity& item) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString path = kItemPrefix;
    for (const std::uint8_t byte : item.bytes) {
        path += QLatin1Char(kDigits[byte >> 4]);
        path += QLatin1Char(kDigits[byte & 0xf]);
    }
    return path;
}

QString standInPath(std::uint64_t number) {
    return kStandInPrefix + QString::number(number);
}

QString sessionPath(std::uint64_t number) {
    return kSessionPrefix + QString::number(number);
}

QString promptPath(std::uint64_t number) {
    return kPromptPrefix + QString::number(number);
}

}  // namespace kagirio::secretservice
