/*
 * Converts between a DiscToc and its text form, adding the 150-frame lead-in on output and
 * removing it on input, and derives the CDDB disc id from the offsets.
 */
#include "cd/DiscToc.h"

#include <charconv>

#include "cd/CdReader.h"

namespace tavu::cd {

std::string DiscToc::Format() const {
    if (trackStarts.empty()) return {};
    std::string text = std::to_string(trackStarts.size());
    for (const int start : trackStarts) text += ' ' + std::to_string(start + kLeadInSectors);
    text += ' ' + std::to_string(discLength + kLeadInSectors);
    return text;
}

std::optional<DiscToc> DiscToc::Parse(std::string_view text) {
    std::vector<long> numbers;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        long value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || value < 0) return std::nullopt;
        numbers.push_back(value);
        at = next;
        if (at == end) break;
        // Stops once there are more numbers than kMaxTracks plus two, so a long text cannot grow
        // the vector without bound.
        if (*at != ' ' || numbers.size() > kMaxTracks + 2) return std::nullopt;
        if (++at == end) return std::nullopt;  // a trailing space
    }
    // Example: "3 150 20175 41025 63000" gives five numbers, the count 3 plus three starts and the
    // lead-out, so it passes.
    if (numbers.size() < 3 || numbers[0] < 1 || numbers[0] > kMaxTracks ||
        numbers.size() != static_cast<std::size_t>(numbers[0]) + 2)
        return std::nullopt;
    DiscToc toc;
    // Starting just below the lead-in makes the first offset at least 150 and each later one
    // strictly larger; the example yields starts 0, 20025 and 40875 and a length of 62850.
    long previous = kLeadInSectors - 1;
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        // 100 minutes is beyond every disc; it also keeps the sums below from overflowing.
        if (numbers[i] <= previous || numbers[i] > 100L * 60 * 75) return std::nullopt;
        previous = numbers[i];
        if (i + 1 < numbers.size())
            toc.trackStarts.push_back(static_cast<int>(numbers[i] - kLeadInSectors));
        else
            toc.discLength = static_cast<int>(numbers[i] - kLeadInSectors);
    }
    return toc;
}

std::uint32_t DiscToc::DiscId() const {
    auto digitSum = [](int n) {
        int sum = 0;
        for (; n > 0; n /= 10) sum += n % 10;
        return sum;
    };
    std::uint32_t sum = 0;
    // Each start in whole seconds (75 frames a second) adds its digit sum; in the example, 2, 269
    // and 547 give 2 + 17 + 16 = 35.
    for (const int start : trackStarts) sum += static_cast<std::uint32_t>(digitSum((start + kLeadInSectors) / 75));
    const int seconds = (discLength + kLeadInSectors) / 75 - (trackStarts.empty() ? 0 : (trackStarts[0] + kLeadInSectors) / 75);
    // The example's id has 35 in the top byte, 840 - 2 = 838 seconds in the middle and 3 tracks at
    // the bottom: 0x23034603.
    return ((sum % 0xff) << 24) | (static_cast<std::uint32_t>(seconds) << 8) | static_cast<std::uint32_t>(trackStarts.size());
}

}  // namespace tavu::cd
