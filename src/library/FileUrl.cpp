#include "library/FileUrl.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace tavu::library {

namespace {

constexpr std::string_view kScheme = "file://";

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "/music/" and "/music" are one folder.
std::string WithoutTrailingSlashes(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool SameFileOrNeitherExists(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    const bool firstExists = stat(a.c_str(), &first) == 0;
    const bool secondExists = stat(b.c_str(), &second) == 0;
    if (!firstExists && !secondExists) return true;
    return firstExists && secondExists && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string NormalizePath(std::string_view path) {
    if (path.empty()) return {};
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    if (error || !absolute.is_absolute()) return {};  // the current folder cannot be named
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    const std::string text = WithoutTrailingSlashes(error ? std::string() : resolved.string());
    if (!error && IsOpenablePath(text)) return text;

    // The links could not all be resolved, typically because the resolved path would be too long
    // to open. The lexical form drops "." and ".." by text, which is only right when no link
    // stands before a "..", so it must name the same file (or, for a path that names nothing yet,
    // there is nothing to compare); the absolute form as given names it by construction.
    const std::string lexical = WithoutTrailingSlashes(absolute.lexically_normal().string());
    const std::string given = WithoutTrailingSlashes(absolute.string());
    if (IsOpenablePath(lexical) && SameFileOrNeitherExists(lexical, given)) return lexical;
    if (IsOpenablePath(given)) return given;
    return text.empty() ? lexical : text;
}

std::string PathToFileUrl(std::string_view path) { return EncodeFileUrl(NormalizePath(path)); }

std::string EncodeFileUrl(std::string_view normal) {
    if (normal.empty()) return {};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url(kScheme);
    url.reserve(kScheme.size() + normal.size() * 3);
    for (const char ch : normal) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || c == '/') {
            url += ch;
        } else {
            url += '%';
            url += kDigits[c >> 4];
            url += kDigits[c & 0x0F];
        }
    }
    return url;
}

std::optional<std::string> FileUrlToPath(std::string_view url) {
    if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    if (rest.substr(0, 10) == "localhost/") rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;  // another host, or no path
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = HexValue(rest[i + 1]);
        const int low = HexValue(rest[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char decoded = static_cast<char>(high * 16 + low);
        if (decoded == '\0') return std::nullopt;
        path += decoded;
        i += 2;
    }
    return path;
}

}  // namespace tavu::library
