// tavu-tool decode: decodes an audio file through the system's MultiFormatSource (so every
// decoder, position rule and channel conversion is the one the decks use) into a 16-bit WAV file.
#include <sndfile.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "sources/MultiFormatSource.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

// Frames read from the source and written to libsndfile in each pass; it also sizes the source's
// blocks in Configure and, multiplied by the output channel count, the sample buffer.
constexpr std::uint32_t kBlockFrames = 4096;

// Parsed command line; start and frames stay empty when not given, so RunDecode can pick defaults
// that depend on the file's length and on reverse.
struct DecodeOptions {
    std::string input;
    std::string output;
    int channels = 0;  // 0: the file's own
    std::optional<long long> start;
    std::optional<long long> frames;
    bool reverse = false;
};

// Parses the arguments; returns an error text, empty on success.
std::string ParseOptions(const std::vector<std::string>& args, DecodeOptions& options) {
    std::vector<std::string> files;
    // Options may come before, between or after the two file names; a repeated option keeps its
    // last value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--reverse") {
            options.reverse = true;
            continue;
        }
        // These three share one value check: the next argument must parse as a whole number. Only
        // --start keeps a negative value.
        if (arg == "--channels" || arg == "--start" || arg == "--frames") {
            if (i + 1 >= args.size()) return arg + " needs a value";
            const auto value = ParseInteger(args[++i]);
            if (!value) return arg + " needs a whole number";
            if (arg == "--channels") {
                if (*value != 1 && *value != 2) return "--channels must be 1 or 2";
                options.channels = static_cast<int>(*value);
            } else if (arg == "--start") {
                options.start = *value;
            } else {
                if (*value < 0) return "--frames must not be negative";
                options.frames = *value;
            }
            continue;
        }
        if (arg.starts_with("--")) return "unknown option " + EscapeLineText(arg);
        files.push_back(arg);
    }
    // The first positional word is the input and the second the output; any other count of
    // positional words fails.
    if (files.size() != 2) return "expected IN and OUT.wav";
    options.input = files[0];
    options.output = files[1];
    return {};
}

int RunDecode(const std::vector<std::string>& args) {
    DecodeOptions options;
    if (const std::string error = ParseOptions(args, options); !error.empty()) return Fail("decode", error, 2);

    MultiFormatSource source;
    source.Configure(kBlockFrames, 2, 44100);
    if (source.Open(options.input.c_str(), 1) != 1) {
        const std::string reason = source.GetOpenError();
        source.Close();
        return Fail("decode", OpenFailure(options.input, reason));
    }
    // Spins until the source reports its whole length available or Idle returns 0, so GetLength
    // below is read only after that background work.
    while (source.GetAvailableLength() < source.GetLength() && source.Idle() != 0) {
    }
    const long long length = source.GetLength();
    const int channels = options.channels != 0 ? options.channels : source.GetChannels();
    // Forwards: from --start (default 0) to the end. Backwards: from --start (default the end)
    // down to the start of the file. --frames overrides the count either way.
    const long long start = options.start.value_or(options.reverse ? length : 0);
    // Worked cases for a length of 1000: forwards with --start 300 writes 700 frames; forwards
    // with --start 1200 writes 0, clamped by max; backwards without --start begins at 1000 and
    // writes 1000.
    const long long frames =
        options.frames.value_or(std::max(0LL, options.reverse ? start : length - start));

    SF_INFO info{};
    info.samplerate = source.GetSampleRate();
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(options.output.c_str(), SFM_WRITE, &info);
    if (out == nullptr) {
        source.Close();
        // With no handle to ask, sf_strerror(nullptr) gives the error of the sf_open call that
        // just failed.
        return Fail("decode", "cannot write " + EscapeLineText(options.output) + ": " + EscapeLineText(sf_strerror(nullptr)));
    }

    source.SetPosition(start);
    if (options.reverse) source.ToggleReverse();
    // One block of interleaved samples at the output channel count, which ReadShort fills with
    // piece frames in each pass.
    std::vector<std::int16_t> block(std::size_t{kBlockFrames} * channels);
    long long remaining = frames;
    bool written = true;
    while (remaining > 0 && written) {
        const auto piece = static_cast<std::uint32_t>(std::min<long long>(remaining, kBlockFrames));
        source.ReadShort(block.data(), piece, static_cast<std::uint32_t>(channels));
        // A short write from libsndfile counts as a failure and stops the loop.
        written = sf_writef_short(out, block.data(), piece) == piece;
        remaining -= piece;
    }
    // The file and the source are closed before the write result is checked, so both are closed on
    // success and on a failed write alike.
    sf_close(out);
    source.Close();
    if (!written) return Fail("decode", "cannot write " + EscapeLineText(options.output));
    return 0;
}

// Namespace-scope object built during static initialization, handing ToolCommandRegistration the
// name, summary, usage text and RunDecode.
const ToolCommandRegistration kDecode({
    "decode",
    "decode an audio file into a 16-bit WAV file",
    "usage: tavu-tool decode IN OUT.wav [--channels 1|2] [--start FRAME] [--frames N] [--reverse]\n"
    "\n"
    "Reads IN with the decoder its extension selects and writes 16-bit WAV at IN's sample rate.\n"
    "  --channels 1|2  output channels (default: IN's); stereo is averaged to mono, mono doubled\n"
    "  --start FRAME   first frame read (default 0; with --reverse the end of IN); may be\n"
    "                  negative or past the end, where silence is written\n"
    "  --frames N      frames written (default: up to the end, or with --reverse to the start)\n"
    "  --reverse       read backwards from FRAME\n",
    RunDecode,
});

}  // namespace

}  // namespace tavu::tool
