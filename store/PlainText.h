#pragma once

#include <string_view>

namespace kagirio::store {

// Older versions wrote "data.dat" as the entry text itself. A file without the seal's mark is
// read as such a file (and at once sealed over it) only when it looks like one; anything else
// is a damaged or foreign file, which is reported and never overwritten.
namespace plain {

// True when the file could be one an older version wrote:
//  - it does not begin with a NUL (a sealed file does);
//  - the seal mark's letters "KGRSEAL" are not within its first ten bytes (a sealed file whose
//    first byte changed);
//  - no byte is a control character (00-1F, 7F) other than CR, LF and TAB, except NULs after
//    the text, where older versions ended it. Bytes that are not CP932 are allowed: the store
//    keeps bytes, and older files may hold such titles.
// The empty file is plain: the empty store.
bool looksPlain(std::string_view file);

}  // namespace plain
}  // namespace kagirio::store
