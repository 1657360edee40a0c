// Tags of MP3 files: hand-built ID3v2.2/2.3/2.4 and ID3v1 tags in front of real MP3 audio, tags
// written by ffmpeg, odd texts, and the sizes of tags around the audio.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "LibraryTestFiles.h"
#include "library/Id3Genres.h"
#include "library/Mp3Tags.h"
#include "support/TempDir.h"

// The cases below name only the fields they expect to differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavu::library {
namespace {

using namespace test;

// The defaults describe a file with no tag: an absent title means the field is missing, while the
// other strings and numbers read as empty or 0; each case below sets only what differs.
struct Expected {
    std::string id3Tag = "None";
    std::optional<std::string> title;
    std::string artist, album, genre, encoder;
    std::optional<std::int32_t> playCount;
    std::int32_t year = 0, trackNumber = 0, trackTotal = 0;
    std::optional<std::int32_t> discNumber, discTotal;
};

// Every field is compared, so a case also fails when the reader fills a field it was not meant to.
void ExpectFields(const Mp3TagFields& tags, const Expected& e) {
    EXPECT_EQ(tags.id3Tag, e.id3Tag);
    EXPECT_EQ(tags.title, e.title);
    EXPECT_EQ(tags.artist, e.artist);
    EXPECT_EQ(tags.album, e.album);
    EXPECT_EQ(tags.genre, e.genre);
    EXPECT_EQ(tags.encoder, e.encoder);
    EXPECT_EQ(tags.playCount, e.playCount);
    EXPECT_EQ(tags.year, e.year);
    EXPECT_EQ(tags.trackNumber, e.trackNumber);
    EXPECT_EQ(tags.trackTotal, e.trackTotal);
    EXPECT_EQ(tags.discNumber, e.discNumber);
    EXPECT_EQ(tags.discTotal, e.discTotal);
}

// Encoding 1 text as the tests build it: the FF FE mark for little-endian, each UTF-16 unit low
// byte first, then a two-byte zero terminator.
Bytes Utf16WithBom(const std::u16string& text) {
    Bytes bytes{0xFF, 0xFE};
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Takes the parts by value and joins them in order; used to lay out tag, audio, tag.
Bytes Concat(std::vector<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(Mp3Tags, TagCases) {
    // Built once per test program with ffmpeg; it is empty when ffmpeg cannot be run, which stops
    // this test.
    const Bytes& audio = Mp3AudioWithoutTags();
    ASSERT_FALSE(audio.empty()) << "ffmpeg could not make MP3 audio";
    // Builds a version 3 frame with Latin-1 text, the form most cases use.
    const auto v23 = [](const std::string& id, const std::string& text) { return Id3v2Frame(3, id, Latin1Frame(text)); };
    // Far longer than the 127 characters that the title is expected to be cut to below.
    const std::string hugeTitle(200'000, 'T');

    // before and after are written around the same audio, so the reader must find an ID3v2 tag at
    // the start and an ID3v1 tag at the end, and ReadTagSizes must report exactly their byte
    // counts.
    struct Case {
        const char* what;
        Bytes before, after;  // tags before and after the audio
        Expected expected;
    };
    // Worked values: PCNT bytes 00 00 01 02 read as 0x0102 = 258; TRCK 99999999999 is held at
    // 2147483647, the largest int32, and the total x gives 0; caf\xE9 read as UTF-8 turns the lone
    // E9 into U+FFFD (EF BF BD); 00 D8 and DC 00 are lone surrogates that become U+FFFD, while D8
    // 3C DF B5 is a proper pair giving 🎵; TCON (17) becomes Rock, but (200) lies outside the list
    // and stays as written; ID3v1 genre 255 leaves genre empty.
    const Case cases[] = {
        {"no tag", {}, {}, {}},
        {"ID3v1 only",
         {},
         Id3v1Tag("V1 Title", "V1 Artist", "V1 Album", "1987", 7, 17),
         {.title = "V1 Title", .artist = "V1 Artist", .album = "V1 Album", .genre = "Rock", .year = 1987, .trackNumber = 7}},
        {"ID3v2.3 with every frame",
         Id3v2Tag(3, {v23("TIT2", "Title"), v23("TPE1", "Artist"), v23("TALB", "Album"), v23("TCON", "(17)"),
                      v23("TENC", "LAME"), Id3v2Frame(3, "PCNT", {0, 0, 1, 2}), v23("TYER", "1999"),
                      v23("TRCK", "5/12"), v23("TPOS", "1/2")}),
         {},
         {.id3Tag = "v2.3", .title = "Title", .artist = "Artist", .album = "Album", .genre = "Rock", .encoder = "LAME",
          .playCount = 258, .year = 1999, .trackNumber = 5, .trackTotal = 12, .discNumber = 1, .discTotal = 2}},
        {"ID3v2.4 with UTF-8 text and a recording time",
         Id3v2Tag(4, {Id3v2Frame(4, "TIT2", TextFrameBody(3, BytesOf("Grüße"))), Id3v2Frame(4, "TDRC", Latin1Frame("2004-05-06")),
                      Id3v2Frame(4, "TRCK", Latin1Frame("5")), Id3v2Frame(4, "TCON", Latin1Frame("Deep House"))}),
         {},
         {.id3Tag = "v2.4", .title = "Grüße", .genre = "Deep House", .year = 2004, .trackNumber = 5}},
        {"ID3v2.2 with a genre number outside the list",
         Id3v2Tag(2, {Id3v2Frame(2, "TT2", Latin1Frame("Old")), Id3v2Frame(2, "TCO", Latin1Frame("(200)")),
                      Id3v2Frame(2, "TRK", Latin1Frame("3/4"))}),
         {},
         {.id3Tag = "v2.2", .title = "Old", .genre = "(200)", .trackNumber = 3, .trackTotal = 4}},
        {"title frame missing", Id3v2Tag(3, {v23("TPE1", "Only Artist")}), {},
         {.id3Tag = "v2.3", .artist = "Only Artist"}},
        {"genre number followed by a name, and refinements that are not numbers",
         Id3v2Tag(3, {v23("TCON", "(17)Rock"), v23("TPE1", "x")}), {},
         {.id3Tag = "v2.3", .artist = "x", .genre = "Rock"}},
        {"genre refinement", Id3v2Tag(3, {v23("TCON", "(RX)")}), {}, {.id3Tag = "v2.3", .genre = "(RX)"}},
        {"UTF-16 text with byte order mark and terminator",
         Id3v2Tag(3, {Id3v2Frame(3, "TIT2", TextFrameBody(1, Utf16WithBom(u"Grüße 日本"))),
                      Id3v2Frame(3, "TPE1", TextFrameBody(1, Utf16WithBom(u"A")))}),
         {},
         {.id3Tag = "v2.3", .title = "Grüße 日本", .artist = "A"}},
        // A frame that claims UTF-8 but is not keeps its readable part; never stored as bad bytes.
        {"odd texts: quotes, percent signs, invalid UTF-8, huge and long frames",
         Id3v2Tag(4, {Id3v2Frame(4, "TIT2", Latin1Frame(hugeTitle)),
                      Id3v2Frame(4, "TPE1", Latin1Frame("O'Brien \"%s\" 100%")),
                      Id3v2Frame(4, "TALB", TextFrameBody(3, BytesOf("caf\xE9 ok"))),
                      Id3v2Frame(4, "TENC", Latin1Frame(std::string(100, 'e'))),
                      Id3v2Frame(4, "TRCK", Latin1Frame("99999999999/x"))}),
         {},
         {.id3Tag = "v2.4", .title = std::string(127, 'T'), .artist = "O'Brien \"%s\" 100%",
          .album = "caf\xEF\xBF\xBD ok", .encoder = std::string(39, 'e'), .trackNumber = 2147483647}},
        // Damaged text frames: what is readable is kept, and a field with nothing readable is
        // missing, so the ID3v1 tag fills it.
        {"UTF-16 with a lone surrogate, without a byte order mark either way, and big-endian",
         Id3v2Tag(3, {Id3v2Frame(3, "TIT2", TextFrameBody(1, {0xFF, 0xFE, 'A', 0, 0x00, 0xD8, 'B', 0, 0, 0})),
                      Id3v2Frame(3, "TPE1", TextFrameBody(1, {'L', 0, 'E', 0, 0, 0})),
                      Id3v2Frame(3, "TALB", TextFrameBody(1, {0, 'B', 0, 'E', 0xDC, 0x00})),
                      Id3v2Frame(3, "TENC", TextFrameBody(1, {0xFE, 0xFF, 0x65, 0xE5, 0x67, 0x2C})),
                      Id3v2Frame(4, "TCON", TextFrameBody(2, {0x65, 0xE5, 0xD8, 0x3C, 0xDF, 0xB5}))}),
         {},
         {.id3Tag = "v2.3", .title = "A\xEF\xBF\xBD" "B", .artist = "LE", .album = "BE\xEF\xBF\xBD",
          .genre = "日🎵", .encoder = "日本"}},
        {"a byte order mark only, a lone surrogate only and bad UTF-8 only: ID3v1 stands in",
         Id3v2Tag(4, {Id3v2Frame(4, "TIT2", TextFrameBody(1, {0xFF, 0xFE})),
                      Id3v2Frame(4, "TPE1", TextFrameBody(1, {0xFF, 0xFE, 0x00, 0xDC, 0, 0})),
                      Id3v2Frame(4, "TALB", TextFrameBody(3, BytesOf("\xFF\xFE\xC0"))),
                      Id3v2Frame(4, "TRCK", TextFrameBody(1, {0xFF, 0xFE, '4', 0}))}),
         Id3v1Tag("V1 Title", "V1 Artist", "V1 Album", "", 0, 255),
         {.id3Tag = "v2.4", .title = "V1 Title", .artist = "V1 Artist", .album = "V1 Album", .trackNumber = 4}},
        {"a title with nothing readable and no ID3v1 tag is missing",
         Id3v2Tag(3, {Id3v2Frame(3, "TIT2", TextFrameBody(1, {0xFF, 0xFE, 0, 0})),
                      Id3v2Frame(3, "TPE1", Latin1Frame("Artist"))}),
         {},
         {.id3Tag = "v2.3", .artist = "Artist"}},
        {"encoding bytes no version defines are Latin-1",
         Id3v2Tag(3, {Id3v2Frame(3, "TIT2", TextFrameBody(7, BytesOf("Caf\xE9 del Mar"))),
                      Id3v2Frame(3, "TPE1", TextFrameBody(0xFF, BytesOf("Artist"))),
                      Id3v2Frame(3, "TYER", TextFrameBody(4, BytesOf("2001")))}),
         {},
         {.id3Tag = "v2.3", .title = "Café del Mar", .artist = "Artist", .year = 2001}},
        {"ID3v1 fills what ID3v2 lacks",
         Id3v2Tag(3, {v23("TIT2", "V2 Title")}),
         Id3v1Tag("V1 Title", "", "V1 Album", "", 0, 255),
         {.id3Tag = "v2.3", .title = "V2 Title", .album = "V1 Album"}},
    };
    tavu::test::TempDir dir;
    // Every case reuses one path; WriteBytes replaces the previous case's file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("track.mp3");
        WriteBytes(path, Concat({c.before, audio, c.after}));
        // The file is read back before parsing so that the check after ReadMp3Tags can prove it
        // was not changed.
        const Bytes written = ReadBytes(path);
        Mp3TagFields tags;
        ASSERT_TRUE(ReadMp3Tags(path, tags));
        ExpectFields(tags, c.expected);
        EXPECT_EQ(ReadBytes(path), written) << "tags are only read";
        // before and after are the byte counts of the tags around the audio; with no tag both are
        // 0.
        const auto sizes = ReadTagSizes(path);
        ASSERT_TRUE(sizes);
        EXPECT_EQ(sizes->before, static_cast<std::int64_t>(c.before.size()));
        EXPECT_EQ(sizes->after, static_cast<std::int64_t>(c.after.size()));
    }
    // A file that cannot be opened makes both readers fail: ReadMp3Tags returns false and
    // ReadTagSizes a result that tests false.
    Mp3TagFields untouched;
    EXPECT_FALSE(ReadMp3Tags(dir.File("missing.mp3"), untouched));
    EXPECT_FALSE(ReadTagSizes(dir.File("missing.mp3")));
}

// Tags as a common encoder writes them, in both ID3v2 versions it offers.
TEST(Mp3Tags, TagsWrittenByFfmpeg) {
    tavu::test::TempDir dir;
    // ffmpeg's -id3v2_version takes 3 or 4, and the reader should report the tags as v2.3 and
    // v2.4.
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const std::string path = dir.File("ffmpeg" + std::to_string(version) + ".mp3");
        // The path is single-quoted for the shell and the title double-quoted, so the apostrophe
        // and percent sign reach ffmpeg unchanged; genre (17) must come back as Rock, as it does
        // in a hand-built tag.
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=duration=0.5 -c:a libmp3lame "
            "-id3v2_version " + std::to_string(version) +
            " -metadata title=\"It's 100%\" -metadata artist=Artist -metadata album=Album -metadata genre=\"(17)\" "
            "-metadata track=5/12 -metadata disc=2/3 -metadata date=1999 '" + path + "'";
        // A nonzero result from std::system, for example when ffmpeg is absent or fails, stops the
        // case here.
        ASSERT_EQ(std::system(command.c_str()), 0);
        Mp3TagFields tags;
        ASSERT_TRUE(ReadMp3Tags(path, tags));
        EXPECT_EQ(tags.id3Tag, version == 3 ? "v2.3" : "v2.4");
        EXPECT_EQ(tags.title, "It's 100%");
        EXPECT_EQ(tags.artist, "Artist");
        EXPECT_EQ(tags.album, "Album");
        EXPECT_EQ(tags.genre, "Rock");
        EXPECT_EQ(tags.year, 1999);
        EXPECT_EQ(tags.trackNumber, 5);
        EXPECT_EQ(tags.trackTotal, 12);
        EXPECT_EQ(tags.discNumber, 2);
        EXPECT_EQ(tags.discTotal, 3);
    }
}

TEST(Mp3Tags, GenreAndNumberRules) {
    // The genre list runs from 0 to 147; 148 and beyond give an empty name.
    EXPECT_EQ(Id3GenreName(0), "Blues");
    EXPECT_EQ(Id3GenreName(17), "Rock");
    EXPECT_EQ(Id3GenreName(147), "Synthpop");
    EXPECT_EQ(Id3GenreName(148), "");
    // GenreFromTcon turns only a complete (n) whose n is in the list into its name; a missing
    // closing parenthesis, empty parentheses, a bare number and a number beyond the list are kept
    // as written.
    for (const auto& [text, genre] : std::vector<std::pair<std::string, std::string>>{
             {"(0)", "Blues"}, {"(147)", "Synthpop"}, {"(148)", "(148)"}, {"(17", "(17"}, {"()", "()"},
             {"Rock", "Rock"}, {"17", "17"}, {"", ""}, {"(99999999999)", "(99999999999)"}})
        EXPECT_EQ(GenreFromTcon(text), genre) << text;
    // SplitNumberAndTotal reads number/total with spaces allowed around either part, and a part
    // that is not a number gives 0; with 19 leading spaces or 18 leading zeros the number still
    // reads as 1, but the total comes back as 0.
    for (const auto& [text, number, total] : std::vector<std::tuple<std::string, int, int>>{
             {"5", 5, 0}, {"5/12", 5, 12}, {"/12", 0, 12}, {"", 0, 0}, {"x/y", 0, 0}, {" 7 / 9", 7, 9},
             {std::string(19, ' ') + "1/2", 1, 0}, {std::string(18, '0') + "1/2", 1, 0}}) {
        // Both start at -1 so the checks prove that each output is written even when nothing
        // parses.
        std::int32_t n = -1, t = -1;
        SplitNumberAndTotal(text, n, t);
        EXPECT_EQ(n, number) << text;
        EXPECT_EQ(t, total) << text;
    }
}

}  // namespace
}  // namespace tavu::library
