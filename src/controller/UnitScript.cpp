/*
 * Reads the script language into ScriptStep values, writes a step back in normalised words, and
 * replays input steps on a VirtualUnit. ParseUnitScript sends each line through SplitWords, which
 * yields words with a flag for the quoted ones. It then calls ParseStep, which checks word counts,
 * ranges and the kind, using ParseNumber, ParseHex and ParseDeck for single words.
 * ApplyUnitScriptStep maps each kind to one VirtualUnit call and leaves kOut and kTicks to the
 * caller.
 */
#include "controller/UnitScript.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

#include "controller/OutputReport.h"
#include "controller/UnitControls.h"
#include "controller/VirtualUnit.h"
#include "core/LineText.h"

namespace tavu::controller {
namespace {

// Splits a line into words; a quoted word keeps its spaces and has its escapes resolved. Stops at
// an unquoted '#'. False with a reason on an open quote or a bad escape.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::vector<bool>* quoted,
                std::string* error) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c != '"') {
            const std::size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#') ++i;
            words->push_back(line.substr(start, i - start));
            quoted->push_back(false);
            continue;
        }
        std::string text;
        ++i;
        bool closed = false;
        while (i < line.size()) {
            char d = line[i++];
            if (d == '"') {
                closed = true;
                break;
            }
            if (d != '\\') {
                text += d;
                continue;
            }
            // A backslash as the last character leaves closed false, so it is reported as a
            // missing closing quote.
            if (i >= line.size()) break;
            const char e = line[i++];
            switch (e) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case 'r': text += '\r'; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'x': {
                unsigned value = 0;
                // Exactly two hex digits must follow \x. Fewer characters left, a non-hex
                // character, or a single digit (the ptr check) all fail, and so does \x00.
                const auto result =
                    i + 2 <= line.size() ? std::from_chars(line.data() + i, line.data() + i + 2, value, 16)
                                         : std::from_chars_result{nullptr, std::errc::invalid_argument};
                if (result.ec != std::errc() || result.ptr != line.data() + i + 2 || value == 0) {
                    *error = "bad \\x escape (two hex digits, not 00)";
                    return false;
                }
                text += static_cast<char>(value);
                i += 2;
                break;
            }
            default: *error = std::string("unknown escape \\") + e; return false;
            }
        }
        if (!closed) {
            *error = "text without its closing quote";
            return false;
        }
        // A quoted word may be empty (""); its flag lets ParseStep demand a quoted text for type.
        words->push_back(std::move(text));
        quoted->push_back(true);
    }
    return true;
}

std::optional<long> ParseNumber(const std::string& word, long low, long high) {
    std::string_view text = word;
    bool negative = false;
    // The sign comes first, then an optional 0x prefix, so "-0x10" gives -16; the range is checked
    // after the sign is applied.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Requiring more than two characters keeps "0x" alone in base 10, where from_chars stops at
    // the 'x' and the ptr check rejects it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole remainder must be digits of the base; an empty word, a lone sign, trailing
    // characters or overflow of long give no value.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint8_t>> ParseHex(const std::vector<std::string>& words, std::size_t first) {
    std::string digits;
    // Words are joined before digits are paired, so "01 02", "0102" and "0 102" give the same two
    // bytes, and no words at all give an empty vector.
    for (std::size_t i = first; i < words.size(); ++i) digits += words[i];
    if (digits.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        const auto result = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        if (result.ec != std::errc() || result.ptr != digits.data() + i + 2) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::optional<int> ParseDeck(const std::string& word) {
    if (word == "A" || word == "a") return 0;
    if (word == "B" || word == "b") return 1;
    return std::nullopt;
}

// Parses the words of one line (not empty) into a step; an empty text when fine, else why not.
std::string ParseStep(const std::vector<std::string>& words, const std::vector<bool>& quoted, ScriptStep* step) {
    using Kind = ScriptStep::Kind;
    const std::string& word = words[0];
    // needs accepts exactly count words after the keyword and otherwise returns the usage message.
    const auto needs = [&](std::size_t count, const char* usage) -> std::string {
        return words.size() == count + 1 ? std::string() : word + " takes " + usage;
    };
    // Shared by every "<keyword> <deck> <number>" form: a deck A or B in either case, then a
    // number held to low ... high.
    const auto deckAndNumber = [&](Kind kind, long low, long high, const char* usage) -> std::string {
        if (std::string problem = needs(2, usage); !problem.empty()) return problem;
        const auto deck = ParseDeck(words[1]);
        if (!deck) return "bad deck " + EscapeLineText(words[1]) + " (A or B)";
        const auto number = ParseNumber(words[2], low, high);
        if (!number) return "bad value " + EscapeLineText(words[2]) + " for " + word;
        step->kind = kind;
        step->deck = *deck;
        step->value = *number;
        return {};
    };

    if (word == "in" || word == "out") {
        const auto bytes = ParseHex(words, 1);
        if (!bytes) return "bad hex after " + word;
        step->kind = word == "in" ? Kind::kIn : Kind::kOut;
        step->bytes = *bytes;
        if (step->kind == Kind::kOut && bytes->size() > 100) return "an output report of more than 100 bytes";
        if (step->kind == Kind::kIn) {
            // An input report needs the id byte 0 and at least one byte after it, because
            // VirtualUnit's Link strips the id before handing the report out.
            if (bytes->size() < 2 || bytes->size() > kUnitInputReportBytes)
                return "an input report is 2-25 bytes, id byte included";
            if ((*bytes)[0] != 0) return "the unit's input reports have report id 0";
        }
        return {};
    }
    // The low bound of 1 refuses a zero mask, so a press always names at least one button.
    if (word == "press") return deckAndNumber(Kind::kPress, 1, 0xFFFF, "a deck and a button mask");
    if (word == "release") {
        // With only a deck, release uses 0xFFFF, all sixteen bits of the mask.
        if (words.size() == 2) {
            const auto deck = ParseDeck(words[1]);
            if (!deck) return "bad deck " + EscapeLineText(words[1]) + " (A or B)";
            step->kind = Kind::kRelease;
            step->deck = *deck;
            step->value = 0xFFFF;
            return {};
        }
        return deckAndNumber(Kind::kRelease, 1, 0xFFFF, "a deck and, optionally, a button mask");
    }
    if (word == "jog") return deckAndNumber(Kind::kJog, -128, 127, "a deck and a move of -128 ... +127");
    if (word == "encoder") return deckAndNumber(Kind::kEncoder, -128, 127, "a deck and a move of -128 ... +127");
    if (word == "fader") return deckAndNumber(Kind::kFader, 0, 0xFFFF, "a deck and a value word");
    if (word == "selector") return deckAndNumber(Kind::kSelector, 0, 15, "a deck and a code 0-15");
    if (word == "touch") {
        if (std::string problem = needs(1, "a region id"); !problem.empty()) return problem;
        // The id is held to the int8_t range because ApplyUnitScriptStep narrows it to
        // std::int8_t.
        const auto id = ParseNumber(words[1], -128, 127);
        if (!id) return "bad region id " + EscapeLineText(words[1]);
        step->kind = Kind::kTouch;
        step->value = *id;
        return {};
    }
    if (word == "touch-at") {
        if (std::string problem = needs(2, "x and y"); !problem.empty()) return problem;
        // Both coordinates are parsed before the check, so the message shows both words.
        const auto x = ParseNumber(words[1], 0, 319);
        const auto y = ParseNumber(words[2], 0, 239);
        if (!x || !y) return "the point " + EscapeLineText(words[1]) + "," + EscapeLineText(words[2]) +
                             " is off the 320 x 240 display";
        step->kind = Kind::kTouchAt;
        step->x = static_cast<int>(*x);
        step->y = static_cast<int>(*y);
        return {};
    }
    if (word == "type") {
        // The text must be a quoted word, even when it has no spaces. An explicit "replace" and a
        // missing third word both give append false.
        if (words.size() < 2 || words.size() > 3 || !quoted[1]) return "type takes a quoted text and, optionally, append";
        if (words.size() == 3 && words[2] != "append" && words[2] != "replace")
            return "bad word " + EscapeLineText(words[2]) + " after the text (append or replace)";
        step->kind = Kind::kType;
        step->text = words[1];
        step->append = words.size() == 3 && words[2] == "append";
        return {};
    }
    if (word == "tick") {
        if (std::string problem = needs(1, "a count"); !problem.empty()) return problem;
        const auto count = ParseNumber(words[1], 1, 100000);
        if (!count) return "bad tick count " + EscapeLineText(words[1]);
        step->kind = Kind::kTicks;
        step->value = *count;
        return {};
    }
    if (word == "unplug" || word == "plug") {
        if (std::string problem = needs(0, "nothing"); !problem.empty()) return problem;
        step->kind = word == "unplug" ? Kind::kUnplug : Kind::kPlug;
        return {};
    }
    return "unknown word " + EscapeLineText(word);
}

}  // namespace

bool ParseUnitScript(std::istream& script, std::vector<ScriptStep>* steps, std::string* error) {
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Every line read is counted, blank and comment lines included, so errors name the line as
        // it stands in the input.
        ++number;
        std::vector<std::string> words;
        std::vector<bool> quoted;
        std::string problem;
        // A line with no words (blank or comment only) makes no step and leaves problem empty, so
        // reading goes on.
        if (SplitWords(line, &words, &quoted, &problem) && !words.empty()) {
            ScriptStep step;
            step.line = number;
            problem = ParseStep(words, quoted, &step);
            if (problem.empty()) steps->push_back(std::move(step));
        }
        // Steps parsed before the bad line stay in *steps when false is returned.
        if (!problem.empty()) {
            *error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    return true;
}

std::string DescribeUnitScriptStep(const ScriptStep& step) {
    using Kind = ScriptStep::Kind;
    // Deck 0 prints as A and any other value as B.
    const char deck = step.deck == 0 ? 'A' : 'B';
    char text[96];
    switch (step.kind) {
    case Kind::kIn:
    case Kind::kOut:
        std::snprintf(text, sizeof text, "%s %zu bytes", step.kind == Kind::kIn ? "in" : "out", step.bytes.size());
        return text;
    case Kind::kPress:
    case Kind::kRelease:
    case Kind::kFader:
        // Masks and fader words print as four hex digits; for example, value 8 on a press gives
        // "press A 0x0008".
        std::snprintf(text, sizeof text, "%s %c 0x%04lx",
                      step.kind == Kind::kPress ? "press" : step.kind == Kind::kRelease ? "release" : "fader", deck,
                      step.value);
        return text;
    case Kind::kJog:
    case Kind::kEncoder:
        // %+ld always shows the sign, so a jog of 5 gives "jog A +5".
        std::snprintf(text, sizeof text, "%s %c %+ld", step.kind == Kind::kJog ? "jog" : "encoder", deck, step.value);
        return text;
    case Kind::kSelector: std::snprintf(text, sizeof text, "selector %c %ld", deck, step.value); return text;
    case Kind::kTouch: return "touch " + std::to_string(step.value);
    case Kind::kTouchAt: std::snprintf(text, sizeof text, "touch-at %d %d", step.x, step.y); return text;
    case Kind::kType:
        // The mode word is always written, so a type step parsed without a third word reads back
        // with " replace".
        return "type " + QuoteUnitText(step.text) + (step.append ? " append" : " replace");
    case Kind::kTicks: return "tick " + std::to_string(step.value);
    case Kind::kUnplug: return "unplug";
    case Kind::kPlug: return "plug";
    }
    // Reached only for a kind outside the enum's named values.
    return {};
}

std::string ApplyUnitScriptStep(VirtualUnit& unit, const ScriptStep& step) {
    using Kind = ScriptStep::Kind;
    // The mask is the low 16 bits of value; for press, release and fader the parser already held
    // value to 0 ... 0xFFFF.
    const auto mask = static_cast<std::uint16_t>(step.value);
    switch (step.kind) {
    case Kind::kIn: unit.SendRaw(step.bytes.data(), step.bytes.size()); break;
    case Kind::kPress: unit.Press(step.deck, mask); break;
    case Kind::kRelease: unit.Release(step.deck, mask); break;
    case Kind::kJog: unit.Jog(step.deck, static_cast<int>(step.value)); break;
    case Kind::kEncoder: unit.Encoder(step.deck, static_cast<int>(step.value)); break;
    case Kind::kFader: unit.Fader(step.deck, mask); break;
    case Kind::kSelector: unit.Selector(step.deck, static_cast<std::uint8_t>(step.value)); break;
    case Kind::kTouch: unit.Touch(static_cast<std::int8_t>(step.value)); break;
    case Kind::kTouchAt: {
        const auto region = unit.TouchAt(step.x, step.y);
        // Only kTouchAt returns text, since its region is chosen from the screen at the moment of
        // the call.
        return region ? "region " + std::to_string(*region) : std::string("no region");
    }
    case Kind::kType: unit.Type(step.text, step.append); break;
    case Kind::kUnplug: unit.Unplug(); break;
    case Kind::kPlug: unit.Plug(); break;
    case Kind::kOut:
    case Kind::kTicks: break;
    }
    return {};
}

}  // namespace tavu::controller
