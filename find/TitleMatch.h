#pragma once

#include <cstddef>
#include <vector>

#include <QString>

#include "store/Line.h"

namespace kagirio::find {

// The form in which find-as-you-type compares text: NFKC (full-width and half-width forms
// alike, "ｱ" as "ア", "Ａ" as "A"), case folded, and hiragana as katakana.
QString findForm(const QString& text);

// Find as you type: which entries contain a typed text in their title, URL or login, never in
// their password. The three fields of every entry are kept in their find form, so each typed
// letter costs one search through prepared text and no conversion.
class TitleMatch {
  public:
    // Takes an entry's stored fields, in store order. An unfilled URL or login is no text to
    // find.
    void addEntry(const store::Line& title, const store::Line& url, const store::Line& login);
    void clear() { entries_.clear(); }
    std::size_t entryCount() const { return entries_.size(); }

    // The positions (from 0, in store order) of the entries the typed text is found in; every
    // entry for an empty text.
    std::vector<std::size_t> matching(const QString& typed) const;

  private:
    struct Prepared {
        QString title;
        QString url;
        QString login;
    };
    std::vector<Prepared> entries_;
};

}  // namespace kagirio::find
