// The three track record classes, reading records from files, and the factories.
#include <strings.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>

#include "library/AudioProperties.h"
#include "library/FileTags.h"
#include "library/FileUrl.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/Mp3Tags.h"
#include "library/TrackRecord.h"
#include "library/Utf8Text.h"
#include "sources/SourceKind.h"

namespace tavu::library {

namespace {

constexpr int kKindPcmFile = 1;
constexpr int kKindMpeg = 2;
constexpr int kKindCdAudio = 3;
constexpr int kKindWma = 4;
constexpr int kKindFlac = 5;

// Properties are read with the open flag 1: no index or temporary decode is built for them.
constexpr int kPropertiesOpenFlag = 1;

// The bit rate shown for uncompressed audio: 16-bit samples at 44.1 kHz per channel, whatever the
// file's real rate.
constexpr std::int32_t kWaveBitRatePerChannel = 705600;

std::string FileNameWithoutExtension(const std::string& path) {
    return SanitizeUtf8(std::filesystem::path(path).stem().string());
}

std::int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// A new record of the class for a SourceKind; null for kinds without records. *outOfMemory is set
// when the allocation failed.
TrackRecord* NewRecordOfKind(int kind, TrackRecordOwner* owner, bool* outOfMemory) {
    *outOfMemory = false;
    TrackRecord* record = nullptr;
    switch (kind) {
        case kKindPcmFile: record = new (std::nothrow) WaveTrackRecord(owner); break;
        case kKindMpeg: record = new (std::nothrow) MpegTrackRecord(owner); break;
        case kKindCdAudio: record = new (std::nothrow) CdTrackRecord(owner); break;
        case kKindFlac:
        case kKindWma: record = new (std::nothrow) TaggedFileTrackRecord(owner); break;
        default: return nullptr;
    }
    if (!record) *outOfMemory = true;
    return record;
}

// Sets *reason when asked for and returns status.
int Refuse(std::string* reason, const char* text, int status = 1) {
    if (reason) *reason = text;
    return status;
}

// Why a path whose extension has no record class gives no record.
const char* NoRecordReason(int) { return "not an audio file extension"; }

// The record class of a stored row follows its path's extension. A WMA row stays a WMA record
// while the WMA plug-in is unusable (its extensions then belong to no decoder), so the track keeps
// its place in the library and plays again once the plug-in is back.
int RowKindOfPath(const std::string& path) {
    const int kind = SourceKindOfPath(path);
    if (kind != 0) return kind;
    const std::string_view extension = ExtensionOf(path);
    for (const FormatFamily& family : FormatFamilies()) {
        if (family.kind != SourceKind::Wma) continue;
        for (const FormatEntry& entry : family.entries)
            if (extension.size() == std::strlen(entry.extension) &&
                strncasecmp(extension.data(), entry.extension, extension.size()) == 0)
                return kKindWma;
    }
    return 0;
}

}  // namespace

bool TrackRecord::ReadCommonProperties(const std::string& path, int openFlag, const char* kindText,
                                       const char* formatText, AudioProperties* properties, std::string* reason) {
    Reset();
    AudioProperties& audio = *properties;
    // The track is found again by its stored path: one the system cannot open would make a row
    // that never plays.
    const std::string stored = NormalizePath(path);
    if (stored.empty() || !IsOpenablePath(stored)) {
        if (reason)
            *reason = "the path is longer than the system can open (" + std::to_string(kMaxOpenablePath - 1) +
                      " bytes), also with its links resolved";
        return false;
    }
    std::string decoderReason;
    const bool opened = ReadAudioProperties(path, openFlag, audio, &decoderReason);
    if (!opened && reason) {
        *reason = decoderReason.empty() ? std::string("the decoder cannot open it (") + kindText + ")"
                                        : decoderReason;
    }
    const std::int64_t now = std::time(nullptr);
    const std::int64_t size = FileSize(path);
    const std::string url = EncodeFileUrl(stored);
    EditFields([&](TrackFields& f) {
        f.status = kStatusCuesPending | kStatusTempoPending;
        f.url = url;
        f.sampleRate = audio.sampleRate;
        f.time = audio.length;
        f.channels = audio.channels;
        f.bitRate = audio.bitRate;
        f.kind = audio.kindText.empty() ? kindText : audio.kindText;
        f.format = audio.formatText.empty() ? formatText : audio.formatText;
        f.dateAdded = now;
        f.dateModified = now;
        f.lastPlay = 0;
        f.size = size;
    });
    return opened;
}

const char* WaveTrackRecord::TableName() const { return kLibraryTracksTable; }
const char* MpegTrackRecord::TableName() const { return kLibraryTracksTable; }
const char* CdTrackRecord::TableName() const { return kDiscTracksTable; }
const char* TaggedFileTrackRecord::TableName() const { return kLibraryTracksTable; }

int WaveTrackRecord::ReadFromFile(const std::string& path, std::string* reason) {
    if (SourceKindOfPath(path) != kKindPcmFile) return Refuse(reason, "not a WAV or AIFF file");
    AudioProperties audio;
    if (!ReadCommonProperties(path, kPropertiesOpenFlag, "Wave Audio File", "Uncompressed Wave", &audio, reason))
        return 1;
    EditFields([](TrackFields& f) {
        f.bitRate = f.channels * kWaveBitRatePerChannel;
        f.id3Tag = "None";
        f.encoder = "None";
    });
    SetName(FileNameWithoutExtension(path));
    return 0;
}

int MpegTrackRecord::ReadFromFile(const std::string& path, std::string* reason) {
    if (SourceKindOfPath(path) != kKindMpeg) return Refuse(reason, "not an MPEG audio file");
    AudioProperties audio;
    if (!ReadCommonProperties(path, kPropertiesOpenFlag, "MPEG Audio File", "MPEG-1, Layer 3", &audio, reason))
        return 1;

    // The audio was readable, so a tag reader that cannot open the file only leaves the tag
    // fields at their reset values.
    Mp3TagFields tags;
    ReadMp3Tags(path, tags);
    EditFields([&](TrackFields& f) {
        if (audio.isMp3Pro) f.format = "MPEG-1, Layer 3 Pro";
        f.id3Tag = tags.id3Tag;
        f.artist = tags.artist;
        f.album = tags.album;
        f.genre = tags.genre;
        f.encoder = tags.encoder;
        if (tags.playCount) f.playCount = *tags.playCount;
        f.year = tags.year;
        f.trackNumber = tags.trackNumber;
        f.trackTotal = tags.trackTotal;
        if (tags.discNumber) f.discNumber = *tags.discNumber;
        if (tags.discTotal) f.discTotal = *tags.discTotal;
    });
    SetName(tags.title ? *tags.title : FileNameWithoutExtension(path));
    return 0;
}

int TaggedFileTrackRecord::ReadFromFile(const std::string& path, std::string* reason) {
    const int kind = SourceKindOfPath(path);
    if (kind != kKindFlac && kind != kKindWma) return Refuse(reason, "not a FLAC or Windows Media file");
    const bool flac = kind == kKindFlac;
    AudioProperties audio;
    if (!ReadCommonProperties(path, kPropertiesOpenFlag, flac ? "FLAC Audio File" : "Windows Media Audio File",
                              flac ? "FLAC Lossless" : "Windows Media Audio", &audio, reason))
        return 1;
    // As for MPEG files: tags TagLib cannot read leave the fields at their reset values.
    FileTagFields tags;
    ReadFileTags(path, tags);
    EditFields([&](TrackFields& f) {
        f.bitRate = tags.bitRate;
        f.artist = tags.artist;
        f.album = tags.album;
        f.genre = tags.genre;
        f.year = tags.year;
        f.trackNumber = tags.trackNumber;
    });
    SetName(tags.title ? *tags.title : FileNameWithoutExtension(path));
    return 0;
}

int CdTrackRecord::ReadFromFile(const std::string&, std::string* reason) {
    Refuse(reason, "CD tracks are added from the disc, not from files");
    return 3;
}

int TrackRecordFromPath(const std::string& path, TrackRecord** out, std::string* reason) {
    if (!out) return 4;
    *out = nullptr;
    if (path.empty()) return Refuse(reason, "no path", 4);
    bool outOfMemory = false;
    const int kind = SourceKindOfPath(path);
    TrackRecord* record = NewRecordOfKind(kind, nullptr, &outOfMemory);
    if (outOfMemory) return Refuse(reason, "out of memory", 2);
    if (!record) return Refuse(reason, NoRecordReason(kind));
    if (const int status = record->ReadFromFile(path, reason); status != 0) {
        record->Release();
        return status;
    }
    *out = record;
    return 0;
}

int TrackRecordFromRow(sqlite3_stmt* statement, TrackRecordOwner* owner, TrackRecord** out) {
    if (!out) return 4;
    *out = nullptr;
    if (!statement || sqlite3_column_count(statement) <= kColPath) return 4;
    const auto* url = reinterpret_cast<const char*>(sqlite3_column_text(statement, kColPath));
    bool outOfMemory = false;
    TrackRecord* record = NewRecordOfKind(RowKindOfPath(url ? url : ""), owner, &outOfMemory);
    if (outOfMemory) return 2;
    if (!record) return 1;
    if (const int status = record->LoadFromRow(statement); status != 0) {
        record->Release();
        return status;
    }
    *out = record;
    return 0;
}

int TrackRecordByKey(sqlite3* db, const char* table, std::int64_t key, TrackRecordOwner* owner,
                     TrackRecord** out) {
    if (!out) return 4;
    *out = nullptr;
    if (!db || !table) return 4;
    Statement statement;
    const SqlText sql(sqlite3_mprintf("SELECT * FROM %q WHERE Key = %lld;", table, static_cast<long long>(key)));
    if (!sql) return 2;
    if (statement.Prepare(db, sql.get()) != SQLITE_OK) return 1;
    const int result = statement.Step();
    if (result == SQLITE_DONE) return 5;
    if (result != SQLITE_ROW) return 1;
    return TrackRecordFromRow(statement.get(), owner, out);
}

}  // namespace tavu::library
