/*
 * Fills a FileTagFields from one file through TagLib's generic FileRef, reading the tags and the
 * audio properties with the fast property scan.
 */
#include "library/FileTags.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <limits>

#include "library/TrackRecord.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

std::string FieldText(const TagLib::String& text) {
    return LimitUtf8(SanitizeUtf8(text.to8Bit(true)), kLongTextLimit);
}

std::int32_t ClampToField(unsigned value) {
    // Tag numbers are unsigned; for example, 3000000000 becomes 2147483647 instead of turning
    // negative.
    return static_cast<std::int32_t>(std::min<unsigned>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool ReadFileTags(const std::string& path, FileTagFields& out) {
    const TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Fast);
    if (file.isNull()) return false;
    if (const TagLib::Tag* tag = file.tag()) {
        const std::string title = SanitizeUtf8(tag->title().to8Bit(true));
        // An empty title leaves out.title as it was.
        if (!title.empty()) out.title = title;
        out.artist = FieldText(tag->artist());
        out.album = FieldText(tag->album());
        out.genre = FieldText(tag->genre());
        out.year = ClampToField(tag->year());
        out.trackNumber = ClampToField(tag->track());
    }
    if (const TagLib::AudioProperties* properties = file.audioProperties()) {
        const int kilobits = properties->bitrate();
        // TagLib gives kilobits, and the bound keeps the product within int32. So 320 gives
        // 320000, while a value of 2147483 or more leaves bitRate unchanged.
        if (kilobits > 0 && kilobits < std::numeric_limits<std::int32_t>::max() / 1000) out.bitRate = kilobits * 1000;
    }
    return true;
}

}  // namespace tavu::library
