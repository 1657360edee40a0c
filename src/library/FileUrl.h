// Conversions between local paths and the file URLs stored in the Path column of the track tables.
//
// The stored URL is how a file is recognised as already being in the library, so one file must
// always give the same text: the path is made absolute and normalised (".", "..", repeated slashes
// and symbolic links resolved as far as the path exists) before it is encoded. Every byte outside
// the unreserved characters and "/" is percent-encoded with upper-case digits, so spaces, quotes,
// apostrophes and UTF-8 names survive, and the URL never holds a character SQL or a URL reader
// could misread. A path is never cut.
//
// A stored path must open again, and the system opens no path of kMaxOpenablePath bytes or more.
// Resolving links can make a short path (a link to a deep folder) longer than that; then the
// path is kept in the form it was given, made absolute, as long as that names the same file.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavu::library {

// Paths of this many bytes or more cannot be opened (PATH_MAX counts the terminating NUL).
inline constexpr std::size_t kMaxOpenablePath = PATH_MAX;

// The normalised absolute form of path (empty for an empty path, and when a relative path cannot
// be made absolute because the current folder cannot be named). When the fully resolved form is
// too long to open, the lexically normalised form if it opens the same file, else the absolute
// form as given; the result is still too long when neither fits (see IsOpenablePath).
std::string NormalizePath(std::string_view path);

// True when the system can open a path this long.
inline bool IsOpenablePath(std::string_view path) { return path.size() < kMaxOpenablePath; }

// "file://" followed by the encoded normalised path; empty for an empty path.
std::string PathToFileUrl(std::string_view path);
// "file://" followed by normalPath, encoded as it is (already made by NormalizePath).
std::string EncodeFileUrl(std::string_view normalPath);

// The local path of a file URL ("file:///..." or "file://localhost/..."); nullopt for any other
// text, for a bad percent escape and for an encoded NUL.
std::optional<std::string> FileUrlToPath(std::string_view url);

}  // namespace tavu::library
