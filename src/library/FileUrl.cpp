#include "library/FileUrl.h"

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

}  // namespace

std::string NormalizePath(std::string_view path) {
    if (path.empty()) return {};
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    fs::path normal = fs::weakly_canonical(absolute, error);
    if (error) normal = absolute.lexically_normal();
    std::string text = normal.string();
    // "/music/" and "/music" are one folder.
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string PathToFileUrl(std::string_view path) {
    const std::string normal = NormalizePath(path);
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
