// tavu-tool tags FILE: the fields a track record takes from an audio file (properties and tags),
// exactly as adding the file to the library would store them. Nothing is written anywhere.
#include <iostream>

#include "core/LineText.h"
#include "core/RefObject.h"
#include "library/Mp3Tags.h"
#include "library/TrackRecord.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

// Reads one audio path the way adding it to the library would and prints each stored field as a
// `Field: value` line; returns 0 once everything is printed, else the code Fail gives back.
int RunTags(const std::vector<std::string>& args) {
    // Exactly one argument is accepted; none, or two or more, is a usage error with exit code 2.
    if (args.size() != 1) return Fail("tags", "expected one FILE", 2);
    const std::string& path = args.front();
    library::TrackRecord* made = nullptr;
    std::string reason;
    // A nonzero result means no record came back, and the reason says why; path and reason are
    // both escaped so the failure stays one line, and Fail's default code applies (1, as the help
    // text says).
    if (library::TrackRecordFromPath(path, &made, &reason) != 0)
        return Fail("tags", EscapeLineText(path) + ": " + EscapeLineText(reason));
    // From here the Ref holds the record handed back through `made`, so it ends with this scope.
    const Ref<library::TrackRecord> record = Ref<library::TrackRecord>::Adopt(made);
    // The fields are fetched once; numbers print as they are, and only text fields go through the
    // escaping lambda.
    const library::TrackFields f = record->GetFields();
    // Texts come from the file's tags and name: escaped, so that each field stays one line.
    const auto text = [](const std::string& value) { return EscapeLineText(value); };
    std::cout << "Name: " << text(record->GetName()) << "\n"
              << "Artist: " << text(f.artist) << "\n"
              << "Album: " << text(f.album) << "\n"
              << "Genre: " << text(f.genre) << "\n"
              << "Year: " << f.year << "\n"
              << "TrackNumber: " << f.trackNumber << "\n"
              << "TrackTotal: " << f.trackTotal << "\n"
              << "DiscNumber: " << f.discNumber << "\n"
              << "DiscTotal: " << f.discTotal << "\n"
              << "PlayCount: " << f.playCount << "\n"
              << "Encoder: " << text(f.encoder) << "\n"
              << "ID3Tag: " << text(f.id3Tag) << "\n"
              << "Kind: " << text(f.kind) << "\n"
              << "Format: " << text(f.format) << "\n"
              << "SampleRate: " << f.sampleRate << "\n"
              << "Channels: " << f.channels << "\n"
              << "BitRate: " << f.bitRate << "\n"
              << "Time: " << f.time << "\n"
              << "Size: " << f.size << "\n"
              << "Status: " << f.status << "\n"
              << "Path: " << text(f.url) << "\n";
    // The tag byte counts print only when ReadTagSizes yields a value and the kind is MPEG audio,
    // so WAV and AIFF files never show TagBytes lines.
    if (const auto sizes = library::ReadTagSizes(path); sizes && f.kind == "MPEG Audio File") {
        std::cout << "TagBytesBefore: " << sizes->before << "\n"
                  << "TagBytesAfter: " << sizes->after << "\n";
    }
    return 0;
}

// The registration is a namespace-scope object, built before main runs; its help text lists the
// fields in the order RunTags prints them.
const ToolCommandRegistration registration({
    "tags",
    "show the fields a library track takes from an audio file",
    "usage: tavu-tool tags FILE\n\n"
    "Reads FILE (WAV, AIFF or MP3) as adding it to the library would and prints one\n"
    "`Field: value` line per stored field (Name, Artist, Album, Genre, Year, TrackNumber,\n"
    "TrackTotal, DiscNumber, DiscTotal, PlayCount, Encoder, ID3Tag, Kind, Format, SampleRate,\n"
    "Channels, BitRate, Time, Size, Status, Path); for MP3 files also the bytes of tags before\n"
    "and after the audio (TagBytesBefore, TagBytesAfter). Texts are printed with backslash\n"
    "escapes for backslashes, tabs, line breaks and other control characters. Nothing is written.\n"
    "Exits 1 with the reason when FILE gives no track.\n",
    RunTags,
});

}  // namespace

}  // namespace tavu::tool
