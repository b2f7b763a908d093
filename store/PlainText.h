#pragma once

#include <string_view>

namespace kagirio::store {

// Older versions wrote "data.dat" as the entry text itself. A file without the seal's mark is
// read as such a file (and at once sealed over it) only when it looks like one; anything else
// is reported and never overwritten.
namespace plain {

enum class Form {
    Plain,  // what an older version wrote
    // Text, but not in a form this program reads: a UTF-16 or UTF-32 file (a text editor's
    // "Unicode"), or text with NULs between its characters. Read as plain, it would be sealed as
    // one garbage entry and the entries lost.
    ForeignText,
    Damaged,  // neither: most likely a sealed file whose first bytes changed, or not ours at all
};

// What a file without the seal's mark is. Plain when, after dropping one final 0x1A (the DOS
// end-of-file mark some editors add):
//  - it does not begin with a NUL (a sealed file does) nor with a UTF-16 or UTF-32 byte-order
//    mark;
//  - the seal mark's letters "KGRSEAL" are not within its first ten bytes (a sealed file whose
//    first byte changed);
//  - no byte is a control character (00-1F, 7F) other than CR, LF and TAB, except NULs at the
//    end, where older versions ended the text: after the first NUL only NULs follow. Bytes that
//    are not CP932 are allowed: the store keeps bytes, and older files may hold such titles.
// The empty file is plain: the empty store.
Form formOf(std::string_view file);

inline bool looksPlain(std::string_view file) {
    return formOf(file) == Form::Plain;
}

// The entry text a plain file holds: the file without its final DOS end-of-file mark, if any.
std::string_view textOf(std::string_view plainFile);

}  // namespace plain
}  // namespace kagirio::store
