// KindFromPath and the display names of the format registry.
#include <gtest/gtest.h>

#include "sources/SourceKind.h"

namespace tavu {
namespace {

TEST(SourceKind, KindFromPathMatchesExtensionsWithoutRegardToCase) {
    const struct {
        const char* path;
        SourceKind kind;
    } cases[] = {
        {"/music/song.wav", SourceKind::PcmFile},
        {"/music/SONG.WAVE", SourceKind::PcmFile},
        {"take.Aif", SourceKind::PcmFile},
        {"take.aiff", SourceKind::PcmFile},
        {"/music/song.MP3", SourceKind::Mpeg},
        {"mix.ots", SourceKind::Mpeg},
        {"/cd/Track01.cda", SourceKind::CdAudio},
        {"lossless.FLAC", SourceKind::Flac},
        {"/music/song.ogg", SourceKind::None},
        // The test program has the WMA plug-in beside it (WmaSourceTest covers its absence).
        {"/music/song.wma", SourceKind::Wma},
        {"/music/video.ASF", SourceKind::Wma},
        {"/music/archive.wav.gz", SourceKind::None},
        {"/music.wav/readme", SourceKind::None},  // a dot in a folder name is no extension
        {"/music/noextension", SourceKind::None},
        {"/music/trailingdot.", SourceKind::None},
        {"", SourceKind::None},
        {nullptr, SourceKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindFromPath(c.path), c.kind) << (c.path ? c.path : "(null)");
}

TEST(SourceKind, DisplayNamesFollowTheExtension) {
    EXPECT_STREQ(FormatDisplayName("/a/b.WAV"), "Wave audio file (*.wav)");
    EXPECT_STREQ(FormatDisplayName("b.aiff"), "Apple audio file (*.aiff)");
    EXPECT_STREQ(FormatDisplayName("b.ots"), "ROR Edivoda Mp3 (*.ots)");
    EXPECT_STREQ(FormatDisplayName("b.flac"), "Flac audio file (*.flac)");
    EXPECT_STREQ(FormatDisplayName("b.ogg"), "");
}

}  // namespace
}  // namespace tavu
