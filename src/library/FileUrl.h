// Conversions between local paths and the file URLs stored in the Path column of the track tables.
//
// The stored URL is how a file is recognised as already being in the library, so one file must
// always give the same text: the path is made absolute and normalised (".", "..", repeated slashes
// and symbolic links resolved as far as the path exists) before it is encoded. Every byte outside
// the unreserved characters and "/" is percent-encoded with upper-case digits, so spaces, quotes,
// apostrophes and UTF-8 names survive, and the URL never holds a character SQL or a URL reader
// could misread. There is no length limit: a path is never cut.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavu::library {

// The normalised absolute form of path (empty for an empty path).
std::string NormalizePath(std::string_view path);

// "file://" followed by the encoded normalised path; empty for an empty path.
std::string PathToFileUrl(std::string_view path);

// The local path of a file URL ("file:///..." or "file://localhost/..."); nullopt for any other
// text, for a bad percent escape and for an encoded NUL.
std::optional<std::string> FileUrlToPath(std::string_view url);

}  // namespace tavu::library
