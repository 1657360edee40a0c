// CddbService: names for audio discs from a CDDB-protocol server (through libcddb), with the
// operations the disc catalogue relies on: look a disc up by its TOC text (1 unknown, 2 several
// candidates, 3 one match), fetch a chosen candidate in full, make an unnamed disc for a TOC, and
// submit a disc's names.
//
// The service always initialises. With lookups switched off, or without a server, every lookup
// answers "unknown" and discs are catalogued unnamed; a server that is down, too slow (timeout) or
// answers garbage makes the lookup fail with a reason, which the jobs report.
//
// Identity of a named disc: the TOC text (DiscToc), the media id (the CDDB disc id as 8 hex
// digits) and the MU id (the server's category of the entry, such as "rock"); all three empty but
// the TOC for a disc the service does not know.
//
// Genres: the genre list is the library's own genre names (given at construction), so CD and file
// genres agree. A disc's genre id is the 1-based index of its genre in that list as decimal text,
// "0" when absent; the server's free genre text is used when it names a listed genre, else its
// category. The role list holds "Composer".
//
// Threads: the library worker runs lookups and submissions; the dialogs read the genre list and
// fetch a chosen candidate on the GUI thread after the job that found it ended. Calls are
// serialised by an internal lock. Ownership: one per program (or tool run), made at start-up.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tavu::cd {

struct CddbSettings {
    bool lookupsAllowed = true;
    std::string server = "gnudb.gnudb.org";
    int port = 80;
    bool http = true;  // HTTP (the server's CGI) or the CDDBP line protocol
    std::string queryPath = "/~cddb/cddb.cgi";
    std::string submitPath = "/~cddb/submit.cgi";
    std::string email = "tavu@localhost";  // servers want a reply address for hello and submissions
    int timeoutSeconds = 10;
    std::string cacheFolder;  // empty: no cache
};

struct CddbTrackInfo {
    std::string title, artist, year, notes;
    std::vector<std::string> credits;  // credit names; the first is the composer
};

struct CddbDiscInfo {
    std::string toc, mediaId, muId;
    std::string title, artist, genreId, year, discNumber, discTotal;
    std::vector<std::string> credits;
    std::vector<CddbTrackInfo> tracks;
};

inline constexpr int kLookupFailed = 0;
inline constexpr int kLookupUnknown = 1;
inline constexpr int kLookupSeveral = 2;
inline constexpr int kLookupOne = 3;

class CddbService {
public:
    CddbService(CddbSettings settings, std::vector<std::string> genreNames);
    CddbService(const CddbService&) = delete;
    CddbService& operator=(const CddbService&) = delete;

    const CddbSettings& Settings() const { return settings_; }
    // Whether lookups may go to the server.
    bool IsOnlineAllowed() const { return settings_.lookupsAllowed && !settings_.server.empty(); }
    const std::vector<std::string>& GenreList() const { return genres_; }
    const std::vector<std::string>& RoleList() const { return roles_; }
    // The genre id's name; "Unknown" when the id names no listed genre.
    std::string GenreName(const std::string& genreId) const;
    // The 1-based index of a genre name (case-insensitive), 0 when it is not listed.
    int GenreIndex(const std::string& name) const;

    // Looks the TOC up. kLookupOne fills *one (complete), kLookupSeveral fills *several (titles,
    // artists and genres; FetchFullDisc completes the chosen one), kLookupUnknown when the
    // service does not know the disc or may not be asked, kLookupFailed with a reason.
    int Lookup(const std::string& toc, CddbDiscInfo* one, std::vector<CddbDiscInfo>* several, std::string* error);
    // Replaces a candidate with the complete entry; false with a reason.
    bool FetchFullDisc(CddbDiscInfo& disc, std::string* error);
    // An unnamed disc for the TOC with that identity (empty ids for a new disc), one empty track per
    // track of the TOC; its TOC is empty when the text is malformed.
    CddbDiscInfo CreateDisc(const std::string& toc, const std::string& mediaId, const std::string& muId) const;
    // Sends the disc's names; false with a reason (refused, unreachable, lookups off).
    bool SendDisc(const CddbDiscInfo& disc, std::string* error);

private:
    struct Connection;
    CddbDiscInfo FromLibcddb(void* disc, const std::string& toc) const;

    CddbSettings settings_;
    std::vector<std::string> genres_;
    std::vector<std::string> roles_{"Composer"};
    std::mutex lock_;
};

}  // namespace tavu::cd
