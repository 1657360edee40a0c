// Utf8: encoding a code point as UTF-8, for the texts that arrive as UTF-16 or UTF-32 (tags,
// device strings) and are kept as UTF-8 everywhere in the program.
// Threads: any; no state.
#pragma once

#include <string>

namespace tavu {

// Appends the UTF-8 form of codePoint; a surrogate or a value beyond U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace tavu
