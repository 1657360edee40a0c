// tavu-tool library list, run as a program: the header, the rows of a sorted, filtered page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TrackListTestSupport.h"
#include "ToolRun.h"

namespace tavu::library::test {
namespace {

using TrackListTool = ListFixture;

// The shown columns come from the libcolumns rows inserted above. Ids 18, 2 and 21 get the flag 0
// and order positions 0, 1 and 23, so the header is printed in that order. The 60 tracks alternate
// their artist: each even i gets "Even" and each odd i gets "Odd\tArtist". Their years run from
// 1990 to 2049.
TEST_F(TrackListTool, ListPrintsTheShownColumnsOfOnePage) {
    Sql("BEGIN;");
    // One transaction around the 60 inserts keeps SetUp-style autocommit from writing the file
    // once per row.
    for (int i = 0; i < 60; ++i)
        AddTrack("Song " + std::to_string(100 + i), [&](TrackFields& f) {
            f.artist = i % 2 ? "Odd\tArtist" : "Even";
            f.year = 1990 + i;
        });
    Sql("COMMIT;");
    // Show only Song Name, Artist and Year, in that order.
    for (int id = 0; id < 22; ++id)
        Sql("INSERT INTO libcolumns VALUES (NULL, 1, " + std::to_string(id) + ", " +
            (id == 18 || id == 2 || id == 21 ? "0" : "1") + ", " + std::to_string(id == 18 ? 0 : id == 2 ? 1 : id + 2) +
            ", 100)");

    // The filter "EVEN" matches the 30 even tracks, so the filter ignores case. Sorting by year
    // descending puts i = 58 (Song 158, 1990 + 58 = 2048) first.
    ToolRun run = Tool({"library", "--db", path_, "list", "--sort", "year", "--desc", "--filter", "EVEN"});
    EXPECT_EQ(run.exitCode, 0);
    // This cuts the output after its second newline, which keeps the header and the first row.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1), "Song Name\tArtist\tYear\nSong 158\tEven\t2048\n");
    // There are 31 newlines: the header plus all 30 matches, so the 30 rows fit in one page.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 31);

    run = Tool({"library", "--db", path_, "list", "--sort", "Name", "--page", "2"});
    EXPECT_EQ(run.exitCode, 0);
    // Page 2 holds 10 rows because the page size is 50: rows 51 to 60 of 60 by name.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 11) << "header and the last 10 of 60";
    // Song 150 is i = 50, which is even, with year 2040. By name it is the first row of page 2.
    EXPECT_NE(run.out.find("Song 150\tEven\t2040\n"), std::string::npos);
    EXPECT_NE(run.out.find("Song 151\tOdd\\tArtist\t2041\n"), std::string::npos) << "a tab inside a cell is escaped";

    // A page past the end still prints the header and exits 0 with no rows.
    run = Tool({"library", "--db", path_, "list", "--page", "9"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Song Name\tArtist\tYear\n");

    // Exit code 2 marks a usage error. Here that is an unknown sort column, a column number out of
    // range, page 0 and an unknown option.
    EXPECT_EQ(Tool({"library", "--db", path_, "list", "--sort", "Loudness"}).exitCode, 2);
    EXPECT_EQ(Tool({"library", "--db", path_, "list", "--sort", "23"}).exitCode, 2);
    EXPECT_EQ(Tool({"library", "--db", path_, "list", "--page", "0"}).exitCode, 2);
    EXPECT_EQ(Tool({"library", "--db", path_, "list", "--bogus"}).exitCode, 2);
    run = Tool({"library", "--db", path_, "list", "--filter", std::string(100000, 'x')});
    EXPECT_EQ(run.exitCode, 2) << "a filter no search needs is refused, not answered with an empty list";
    EXPECT_EQ(run.out, "");
    // A library file that is not there is a run failure, exit 1, not a usage error.
    EXPECT_EQ(Tool({"library", "--db", folder_.File("missing.vlb"), "list"}).exitCode, 1);
    EXPECT_EQ(Tool({"library", "--db", path_, "list", "--help"}).exitCode, 0);
}

}  // namespace
}  // namespace tavu::library::test
