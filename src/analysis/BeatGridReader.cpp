/*
 * Reads a stored beat grid that arrives as 8-byte items, with the entries first and a
 * NUL-terminated text header in the last 32 items. HeaderText rebuilds the header bytes from those
 * items. FieldText and ParseField then pull named numeric fields out of that text. ReadBeatGrid
 * runs the checks in order and returns at the first failure with its reason, so a BeatGridView is
 * marked valid only after every check passes. BeatGridItemsFromBytes turns a raw byte string into
 * the items that ReadBeatGrid takes.
 */
#include "analysis/BeatGridReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tavu {

namespace {

constexpr std::size_t kHeaderItems = 32;
constexpr std::size_t kHeaderBytes = kHeaderItems * 8;

// Callers guarantee at least kHeaderItems items. Each item is spread back into 8 bytes, least
// significant byte first. With 40 items, first is 8, and items 8 to 39 fill header bytes 0 to 255.
std::string HeaderText(const std::vector<std::int64_t>& items) {
    std::string header(kHeaderBytes, '\0');
    const std::size_t first = items.size() - kHeaderItems;
    for (std::size_t i = 0; i < kHeaderItems; ++i) {
        const auto bits = static_cast<std::uint64_t>(items[first + i]);
        for (int b = 0; b < 8; ++b) header[i * 8 + std::size_t(b)] = static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    return header;
}

// The text after "name:" where the name starts the header or follows a space; empty when missing.
std::string_view FieldText(std::string_view header, std::string_view name) {
    // A match counts only when it starts the header or follows a space, and is followed directly
    // by a colon. Otherwise the search resumes one byte later. For example, "bpm" inside "xbpm:"
    // is skipped.
    for (std::size_t at = header.find(name); at != std::string_view::npos; at = header.find(name, at + 1)) {
        const std::size_t colon = at + name.size();
        if ((at == 0 || header[at - 1] == ' ') && colon < header.size() && header[colon] == ':')
            return header.substr(colon + 1);
    }
    return {};
}

template <typename T>
bool ParseField(std::string_view header, std::string_view name, T* value, std::string* error) {
    const std::string_view text = FieldText(header, name);
    if (text.empty()) {
        *error = "beat grid header has no " + std::string(name) + " field";
        return false;
    }
    // std::from_chars reads C syntax whatever the locale is. The number must end the text or be
    // followed by a space, so "120x" is rejected while "120 smplrate:44100" is accepted.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (result.ec != std::errc() || (result.ptr != text.data() + text.size() && *result.ptr != ' ')) {
        *error = "beat grid header field " + std::string(name) + " is not a number";
        return false;
    }
    return true;
}

}  // namespace

BeatGridView ReadBeatGrid(const std::vector<std::int64_t>& items) {
    BeatGridView view;
    if (items.size() < kHeaderItems) {
        view.error = "beat grid of " + std::to_string(items.size() * 8) + " bytes is shorter than its 256-byte header";
        return view;
    }
    const std::string raw = HeaderText(items);
    // The header must hold a NUL within its 256 bytes, and fields are searched only before it.
    const std::size_t end = raw.find('\0');
    if (end == std::string::npos) {
        view.error = "beat grid header is not terminated";
        return view;
    }
    const std::string_view header(raw.data(), end);
    std::int64_t audioStart = 0;
    std::string ignored;
    // audiostart and numtrig are optional. Their errors go to a scratch string, and audioStart
    // changes only when its parse succeeds.
    if (ParseField(header, "audiostart", &audioStart, &ignored)) view.audioStart = audioStart;
    ParseField(header, "numtrig", &view.triggered, &ignored);
    // The required fields are parsed in this order, and the short-circuit keeps the first missing
    // or malformed field's message in view.error.
    if (!ParseField(header, "listsize", &view.listSize, &view.error) ||
        !ParseField(header, "smplrate", &view.sampleRate, &view.error) ||
        !ParseField(header, "synclength", &view.syncLength, &view.error) ||
        !ParseField(header, "bpm", &view.bpm, &view.error))
        return view;
    const std::size_t present = items.size() - kHeaderItems;
    // listsize may not exceed the items in front of the header. With 40 items, 8 entries are
    // present, so a listsize of 9 is rejected.
    if (view.listSize < 0 || static_cast<std::size_t>(view.listSize) > present) {
        view.error = "beat grid listsize " + std::to_string(view.listSize) + " does not fit the " +
                     std::to_string(present) + " entries present";
        return view;
    }
    if (view.sampleRate <= 0) {
        view.error = "beat grid smplrate " + std::to_string(view.sampleRate) + " is not a sample rate";
        return view;
    }
    if (!std::isfinite(view.bpm) || view.bpm <= 0.0) {
        view.error = "beat grid bpm is not a tempo";
        return view;
    }
    // Entries are the first listSize items, and any items between them and the header are ignored.
    view.entries.assign(items.begin(), items.begin() + view.listSize);
    // Only negative entries count as bar starts. Each comparison adds 0 or 1.
    for (const std::int64_t entry : view.entries) view.barStarts += entry < 0;
    view.valid = true;
    return view;
}

bool BeatGridItemsFromBytes(const std::string& bytes, std::vector<std::int64_t>* items, std::string* error) {
    // items is cleared first, so on failure the caller gets an empty list.
    items->clear();
    if (bytes.size() % 8 != 0) {
        if (error) *error = "beat grid of " + std::to_string(bytes.size()) + " bytes is not a whole number of 8-byte items";
        return false;
    }
    items->resize(bytes.size() / 8);
    for (std::size_t i = 0; i < items->size(); ++i) {
        std::uint64_t bits = 0;
        // Going through unsigned char stops a high byte from sign-extending into the higher bits.
        // The bytes are assembled little-endian, which mirrors HeaderText.
        for (int b = 0; b < 8; ++b) bits |= std::uint64_t(static_cast<unsigned char>(bytes[i * 8 + std::size_t(b)])) << (8 * b);
        (*items)[i] = static_cast<std::int64_t>(bits);
    }
    return true;
}

}  // namespace tavu
