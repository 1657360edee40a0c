// tavu-tool tags FILE: the fields a track record takes from an audio file (properties and tags),
// exactly as adding the file to the library would store them. Nothing is written anywhere.
#include <iostream>

#include "core/RefObject.h"
#include "library/Mp3Tags.h"
#include "library/TrackRecord.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

int RunTags(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail("tags", "expected one FILE", 2);
    const std::string& path = args.front();
    library::TrackRecord* made = nullptr;
    const int status = library::TrackRecordFromPath(path, &made);
    if (status != 0) {
        const char* reason = status == 2 ? "out of memory" : "not a readable WAV, AIFF or MP3 file";
        return Fail("tags", path + ": " + reason);
    }
    const Ref<library::TrackRecord> record = Ref<library::TrackRecord>::Adopt(made);
    const library::TrackFields f = record->GetFields();
    std::cout << "Name: " << record->GetName() << "\n"
              << "Artist: " << f.artist << "\n"
              << "Album: " << f.album << "\n"
              << "Genre: " << f.genre << "\n"
              << "Year: " << f.year << "\n"
              << "TrackNumber: " << f.trackNumber << "\n"
              << "TrackTotal: " << f.trackTotal << "\n"
              << "DiscNumber: " << f.discNumber << "\n"
              << "DiscTotal: " << f.discTotal << "\n"
              << "PlayCount: " << f.playCount << "\n"
              << "Encoder: " << f.encoder << "\n"
              << "ID3Tag: " << f.id3Tag << "\n"
              << "Kind: " << f.kind << "\n"
              << "Format: " << f.format << "\n"
              << "SampleRate: " << f.sampleRate << "\n"
              << "Channels: " << f.channels << "\n"
              << "BitRate: " << f.bitRate << "\n"
              << "Time: " << f.time << "\n"
              << "Size: " << f.size << "\n"
              << "Status: " << f.status << "\n"
              << "Path: " << f.url << "\n";
    if (const auto sizes = library::ReadTagSizes(path); sizes && f.kind == "MPEG Audio File") {
        std::cout << "TagBytesBefore: " << sizes->before << "\n"
                  << "TagBytesAfter: " << sizes->after << "\n";
    }
    return 0;
}

const ToolCommandRegistration registration({
    "tags",
    "show the fields a library track takes from an audio file",
    "usage: tavu-tool tags FILE\n\n"
    "Reads FILE (WAV, AIFF or MP3) as adding it to the library would and prints one\n"
    "`Field: value` line per stored field (Name, Artist, Album, Genre, Year, TrackNumber,\n"
    "TrackTotal, DiscNumber, DiscTotal, PlayCount, Encoder, ID3Tag, Kind, Format, SampleRate,\n"
    "Channels, BitRate, Time, Size, Status, Path); for MP3 files also the bytes of tags before\n"
    "and after the audio (TagBytesBefore, TagBytesAfter). Nothing is written.\n",
    RunTags,
});

}  // namespace

}  // namespace tavu::tool
