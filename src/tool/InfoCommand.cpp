// tavu-tool info: what the system's decoders make of an audio file (family, format, rate,
// channels, length), read through the same MultiFormatSource the library and the decks use.
#include <iostream>

#include "sources/MultiFormatSource.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

int RunInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail("info", "expected one file (try --help)", 2);
    const std::string& path = args[0];

    MultiFormatSource source;
    source.Configure(2048, 2, 44100);
    if (source.Open(path.c_str(), 1) != 1) {
        const std::string reason = source.GetOpenError();
        source.Close();
        return Fail("info", OpenFailure(path, reason));
    }
    // Formats that learn their length while scanning need their background work done first.
    while (source.GetAvailableLength() < source.GetLength() && source.Idle() != 0) {
    }
    std::cout << "kind: " << static_cast<int>(source.CurrentKind()) << "\n"
              << "format: " << EscapeLineText(FormatDisplayName(path.c_str())) << "\n"
              << "sample-rate: " << source.GetSampleRate() << "\n"
              << "channels: " << source.GetChannels() << "\n"
              << "length-frames: " << source.GetLength() << "\n";
    source.Close();
    return 0;
}

const ToolCommandRegistration kInfo({
    "info",
    "print the decoder family, format, rate, channels and length of an audio file",
    "usage: tavu-tool info FILE\n"
    "\n"
    "Opens FILE with the decoder its extension selects and prints, one per line:\n"
    "  kind: <source kind: 1 PCM file, 2 MPEG, 3 CD audio, 4 WMA, 5 FLAC>\n"
    "  format: <display name of the extension>\n"
    "  sample-rate: <Hz>\n"
    "  channels: <count>\n"
    "  length-frames: <frames>\n",
    RunInfo,
});

}  // namespace

}  // namespace tavu::tool
