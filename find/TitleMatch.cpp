#include "find/TitleMatch.h"

#include <numeric>

#include "store/EntryCheck.h"
#include "ui/TextBridge.h"

namespace kagirio::find {

namespace {

constexpr char16_t kFirstHiragana = u'\u3041';        // ぁ
constexpr char16_t kLastHiragana = u'\u3096';         // ゖ
constexpr char16_t kIterationMark = u'\u309D';        // ゝ
constexpr char16_t kVoicedIterationMark = u'\u309E';  // ゞ
// From each hiragana to its katakana (ぁ to ァ, ゝ to ヽ).
constexpr char16_t kKatakanaOffset = u'\u30A1' - u'\u3041';

void hiraganaToKatakana(QString& text) {
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= kFirstHiragana && unit <= kLastHiragana) || unit == kIterationMark ||
            unit == kVoicedIterationMark) {
            c = QChar(static_cast<char16_t>(unit + kKatakanaOffset));
        }
    }
}

QString preparedField(const store::Line& line, store::EntryField field) {
    return findForm(ui::toScreen(store::Line(store::fieldText(line, field))));
}

}  // namespace

QString findForm(const QString& text) {
    // Case folding after NFKC, since the full-width letters fold only once they are narrow;
    // both leave kana alone, so the kana step can come last.
    QString form = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    hiraganaToKatakana(form);
    return form;
}

void TitleMatch::addEntry(const store::Line& title, const store::Line& url,
                          const store::Line& login) {
    entries_.push_back({preparedField(title, store::EntryField::Title),
                        preparedField(url, store::EntryField::Url),
                        preparedField(login, store::EntryField::Login)});
}

std::vector<std::size_t> TitleMatch::matching(const QString& typed) const {
    const QString wanted = findForm(typed);
    std::vector<std::size_t> found;
    if (wanted.isEmpty()) {
        found.resize(entries_.size());
        std::iota(found.begin(), found.end(), std::size_t{0});
        return found;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Prepared& entry = entries_[i];
        if (entry.title.contains(wanted) || entry.url.contains(wanted) ||
            entry.login.contains(wanted)) {
            found.push_back(i);
        }
    }
    return found;
}

}  // namespace kagirio::find
