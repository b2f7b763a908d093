#include "exchange/SourceText.h"

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include "exchange/ExchangeError.h"
#include "store/Cp932.h"
#include "store/Secret.h"

namespace kagirio::exchange {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

[[noreturn]] void notText() {
    throw ExchangeError(fileFault(Problem::NotText));
}

void wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

// Decodes strictly: nullopt when any byte sequence is one the encoding does not allow (a lone
// surrogate, an overlong or cut sequence, an odd byte at the end of UTF-16). A BOM within the
// text stays a character.
std::optional<QString> decodeStrictly(std::string_view bytes, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(
        encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        wipe(text);
        return std::nullopt;
    }
    return text;
}

bool isUtf8(std::string_view bytes) {
    std::optional<QString> text = decodeStrictly(bytes, QStringConverter::Utf8);
    if (!text) {
        return false;
    }
    wipe(*text);
    return true;
}

// Qt's decoder passes a lone surrogate through and drops an odd last byte without a word, and
// either would change the text on its way to the store.
bool isUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    const std::size_t count = bytes.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;  // a low surrogate without a high one before it
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == count || unit(i + 1) < 0xDC00 || unit(i + 1) > 0xDFFF) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

}  // namespace

SourceText::SourceText(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom)) {
        const bool bigEndian = bytes.starts_with(kUtf16BeBom);
        const std::string_view units = bytes.substr(kUtf16LeBom.size());
        if (!isUtf16(units, bigEndian)) {
            notText();
        }
        QString text = *decodeStrictly(
            units, bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        QByteArray utf8 = text.toUtf8();
        wipe(text);
        converted_.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        utf8.fill('\0');
        text_ = converted_;
    } else if (bytes.starts_with(kUtf8Bom)) {
        text_ = bytes.substr(kUtf8Bom.size());
        if (!isUtf8(text_)) {
            notText();
        }
    } else if (isUtf8(bytes)) {
        text_ = bytes;
    } else if (store::cp932::decodes(bytes)) {
        text_ = bytes;
        form_ = Form::Cp932;
    } else {
        notText();
    }
}

SourceText::~SourceText() {
    store::wipe(converted_);
}

}  // namespace kagirio::exchange
