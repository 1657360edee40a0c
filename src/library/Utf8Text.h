// Helpers for the text fields of track records: tag and database texts arrive as bytes of unknown
// quality and are kept as UTF-8 within fixed byte limits.
#pragma once

#include <string>
#include <string_view>

namespace tavu::library {

// The text up to its first NUL, with every byte sequence that is not valid UTF-8 replaced by
// U+FFFD, so that stored and displayed texts are always valid UTF-8.
std::string SanitizeUtf8(std::string_view text);

// Cuts text to at most maxBytes bytes without splitting a UTF-8 character; stops at a NUL.
// The limits of the record's text fields are their buffer sizes less the terminator.
std::string LimitUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace tavu::library
