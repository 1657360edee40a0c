/*
 * Wraps libcddb for disc naming. Lookup, FetchFullDisc and SendDisc each parse the TOC text, open
 * a fresh connection from the settings and build a libcddb disc from the TOC's offsets. Each then
 * runs its query, read or write under the service lock, and FromLibcddb turns the result into a
 * CddbDiscInfo. Genre text maps to 1-based indexes in the given genre list, with the entry's
 * category as the fallback. The connection and disc are freed by their owners at the end of each
 * call.
 */
#include "cd/CddbService.h"

#include <cddb/cddb.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "cd/DiscToc.h"

namespace tavu::cd {

namespace {

// Installed as libcddb's log handler so the library prints nothing; errors are read from the
// connection instead.
void DropCddbMessage(cddb_log_level_t, const char*) {}

std::string Text(const char* text) { return text ? text : ""; }

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The genre a CDDB category stands for, in the library's genre names.
std::string CategoryGenre(const std::string& category) {
    // Examples: "newage" gives "New Age", "misc" and "data" give "Other", and "rock" gives "Rock"
    // by capitalising the first letter.
    if (category == "newage") return "New Age";
    if (category == "misc" || category == "data") return "Other";
    std::string name = category;
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

struct DiscDeleter {
    void operator()(cddb_disc_t* disc) const { cddb_disc_destroy(disc); }
};
using DiscPtr = std::unique_ptr<cddb_disc_t, DiscDeleter>;

// A libcddb disc carrying the TOC's offsets and length, with its disc id computed.
DiscPtr DiscForToc(const DiscToc& toc) {
    DiscPtr disc(cddb_disc_new());
    if (!disc) return disc;
    for (const int start : toc.trackStarts) {
        cddb_track_t* track = cddb_track_new();
        // libcddb wants absolute frame offsets, so the lead-in removed by DiscToc is added back,
        // turning start 0 into 150.
        cddb_track_set_frame_offset(track, start + kLeadInSectors);
        cddb_disc_add_track(disc.get(), track);
    }
    cddb_disc_set_length(disc.get(), static_cast<unsigned>(toc.LengthSeconds()));
    // The id is computed from the tracks and the length set just above, so both must come first.
    cddb_disc_calc_discid(disc.get());
    return disc;
}

std::string HexId(unsigned id) {
    char text[16];
    // Eight lowercase hex digits, zero-padded: 0x2a03 becomes "00002a03", the form FetchFullDisc
    // parses back with base 16.
    std::snprintf(text, sizeof text, "%08x", id);
    return text;
}

}  // namespace

// Owns one libcddb connection configured from the settings; conn stays null when cddb_new fails,
// and Error reports that case as out of memory.
struct CddbService::Connection {
    cddb_conn_t* conn = nullptr;
    explicit Connection(const CddbSettings& settings) {
        conn = cddb_new();
        if (!conn) return;
        cddb_set_server_name(conn, settings.server.c_str());
        cddb_set_server_port(conn, settings.port);
        if (settings.http) {
            cddb_http_enable(conn);
            cddb_set_http_path_query(conn, settings.queryPath.c_str());
            cddb_set_http_path_submit(conn, settings.submitPath.c_str());
        } else {
            cddb_http_disable(conn);
        }
        // A timeout below 1, such as 0, becomes 1 second.
        cddb_set_timeout(conn, static_cast<unsigned>(std::max(1, settings.timeoutSeconds)));
        cddb_set_email_address(conn, settings.email.c_str());
        cddb_set_client(conn, "TAVU", "1.0");
        // An empty cache folder switches libcddb's cache off rather than leaving the library's own
        // setting in place.
        if (settings.cacheFolder.empty())
            cddb_cache_disable(conn);
        else
            cddb_cache_set_dir(conn, settings.cacheFolder.c_str());
    }
    ~Connection() {
        if (conn) cddb_destroy(conn);
    }
    std::string Error() const { return conn ? Text(cddb_error_str(cddb_errno(conn))) : "out of memory"; }
};

CddbService::CddbService(CddbSettings settings, std::vector<std::string> genreNames)
    : settings_(std::move(settings)), genres_(std::move(genreNames)) {
    // The library is initialised and its logging silenced once per process, however many services
    // are made.
    static std::once_flag once;
    std::call_once(once, [] {
        libcddb_init();
        cddb_log_set_handler(DropCddbMessage);
    });
}

std::string CddbService::GenreName(const std::string& genreId) const {
    int index = 0;
    for (const char c : genreId) {
        // Only decimal digits are accepted; the size check stops the running value before it can
        // overflow an int.
        if (c < '0' || c > '9' || index > 100000) return "Unknown";
        index = index * 10 + (c - '0');
    }
    // The id is 1-based: with five genres, "3" gives genres_[2], while "", "0" and "6" give
    // "Unknown".
    if (genreId.empty() || index < 1 || index > static_cast<int>(genres_.size())) return "Unknown";
    return genres_[static_cast<std::size_t>(index - 1)];
}

int CddbService::GenreIndex(const std::string& name) const {
    for (std::size_t i = 0; i < genres_.size(); ++i)
        if (SameName(genres_[i], name)) return static_cast<int>(i + 1);
    return 0;
}

CddbDiscInfo CddbService::CreateDisc(const std::string& toc, const std::string& mediaId, const std::string& muId) const {
    CddbDiscInfo disc;
    const auto parsed = DiscToc::Parse(toc);
    // A malformed TOC returns a default disc: empty TOC, ids and genre id, and no tracks.
    if (!parsed) return disc;
    disc.toc = toc;
    disc.mediaId = mediaId;
    disc.muId = muId;
    // Genre id "0" marks no genre.
    disc.genreId = "0";
    disc.tracks.resize(parsed->trackStarts.size());
    return disc;
}

CddbDiscInfo CddbService::FromLibcddb(void* raw, const std::string& toc) const {
    auto* disc = static_cast<cddb_disc_t*>(raw);
    // The disc id and category come from the libcddb disc, so each result carries the identity
    // FetchFullDisc needs to read it again.
    CddbDiscInfo info = CreateDisc(toc, HexId(cddb_disc_get_discid(disc)), Text(cddb_disc_get_category_str(disc)));
    info.title = Text(cddb_disc_get_title(disc));
    info.artist = Text(cddb_disc_get_artist(disc));
    const std::string genre = Text(cddb_disc_get_genre(disc));
    int index = genre.empty() ? 0 : GenreIndex(genre);
    // When the free genre text is absent or unlisted, the category decides: genre "Alt" with
    // category "newage" looks up "New Age", and yields 0 if that too is unlisted.
    if (index == 0) index = GenreIndex(CategoryGenre(info.muId));
    info.genreId = std::to_string(index);
    const unsigned year = cddb_disc_get_year(disc);
    // Years outside 1 to 9999, such as 0, leave the year empty.
    if (year > 0 && year < 10000) info.year = std::to_string(year);
    // Tracks beyond the TOC's count are dropped and missing ones stay empty, so the track list
    // keeps the TOC's length.
    const int count = std::min<int>(cddb_disc_get_track_count(disc), static_cast<int>(info.tracks.size()));
    for (int i = 0; i < count; ++i) {
        cddb_track_t* track = cddb_disc_get_track(disc, i);
        if (!track) continue;
        info.tracks[static_cast<std::size_t>(i)].title = Text(cddb_track_get_title(track));
        // libcddb gives the disc's artist for a track without one; keep only a track's own.
        const std::string artist = Text(cddb_track_get_artist(track));
        if (artist != info.artist) info.tracks[static_cast<std::size_t>(i)].artist = artist;
        info.tracks[static_cast<std::size_t>(i)].notes = Text(cddb_track_get_ext_data(track));
    }
    return info;
}

int CddbService::Lookup(const std::string& toc, CddbDiscInfo* one, std::vector<CddbDiscInfo>* several,
                        std::string* error) {
    // The lock is held through the whole network exchange, so concurrent calls wait until it ends.
    std::lock_guard guard(lock_);
    const auto parsed = DiscToc::Parse(toc);
    if (!parsed) {
        if (error) *error = "the disc's table of contents is malformed";
        return kLookupFailed;
    }
    // The TOC is checked before the online switch, so a malformed TOC fails even with lookups off.
    if (!IsOnlineAllowed()) return kLookupUnknown;
    Connection connection(settings_);
    DiscPtr disc = DiscForToc(*parsed);
    if (!connection.conn || !disc) {
        if (error) *error = "out of memory";
        return kLookupFailed;
    }
    // cddb_query returns the number of matches, negative on error; even a single match needs
    // cddb_read to load the entry's full contents.
    const int matches = cddb_query(connection.conn, disc.get());
    if (matches < 0) {
        if (error) *error = "CDDB lookup failed: " + connection.Error();
        return kLookupFailed;
    }
    if (matches == 0) return kLookupUnknown;
    if (matches == 1) {
        if (!cddb_read(connection.conn, disc.get())) {
            if (error) *error = "CDDB read failed: " + connection.Error();
            return kLookupFailed;
        }
        if (one) *one = FromLibcddb(disc.get(), toc);
        return kLookupOne;
    }
    // With several matches, the first is in the disc after cddb_query and each cddb_query_next
    // loads the next into the same disc, which is converted before being overwritten.
    if (several) {
        several->clear();
        several->push_back(FromLibcddb(disc.get(), toc));
        // Bounded: a server that claims endless matches is not followed for ever.
        for (int i = 1; i < std::min(matches, 100); ++i) {
            if (!cddb_query_next(connection.conn, disc.get())) break;
            several->push_back(FromLibcddb(disc.get(), toc));
        }
    }
    return kLookupSeveral;
}

bool CddbService::FetchFullDisc(CddbDiscInfo& candidate, std::string* error) {
    std::lock_guard guard(lock_);
    const auto parsed = DiscToc::Parse(candidate.toc);
    // The category (muId) and the hex disc id (mediaId) name the server entry; without either
    // nothing can be read.
    if (!parsed || candidate.muId.empty() || candidate.mediaId.empty()) {
        if (error) *error = "the candidate names no CDDB entry";
        return false;
    }
    if (!IsOnlineAllowed()) {
        if (error) *error = "CDDB lookups are switched off";
        return false;
    }
    Connection connection(settings_);
    DiscPtr disc = DiscForToc(*parsed);
    if (!connection.conn || !disc) return false;
    cddb_disc_set_category_str(disc.get(), candidate.muId.c_str());
    // Setting the category and id after DiscForToc overrides the computed id, so the read fetches
    // exactly the chosen candidate.
    cddb_disc_set_discid(disc.get(), static_cast<unsigned>(std::strtoul(candidate.mediaId.c_str(), nullptr, 16)));
    if (!cddb_read(connection.conn, disc.get())) {
        if (error) *error = "CDDB read failed: " + connection.Error();
        return false;
    }
    // The whole candidate is replaced, so fields CDDB does not carry, such as credits or disc
    // numbers, come back empty.
    candidate = FromLibcddb(disc.get(), candidate.toc);
    return true;
}

bool CddbService::SendDisc(const CddbDiscInfo& info, std::string* error) {
    std::lock_guard guard(lock_);
    const auto parsed = DiscToc::Parse(info.toc);
    if (!parsed) {
        if (error) *error = "the disc's table of contents is malformed";
        return false;
    }
    if (!IsOnlineAllowed()) {
        if (error) *error = "CDDB lookups are switched off";
        return false;
    }
    Connection connection(settings_);
    DiscPtr disc = DiscForToc(*parsed);
    if (!connection.conn || !disc) return false;
    // A new entry is filed under the category of its genre.
    std::string category = info.muId;
    if (category.empty()) category = "misc";
    cddb_disc_set_category_str(disc.get(), category.c_str());
    cddb_disc_set_title(disc.get(), info.title.c_str());
    cddb_disc_set_artist(disc.get(), info.artist.c_str());
    const std::string genre = GenreName(info.genreId);
    // An invalid or "0" genre id gives "Unknown", and then no genre is set.
    if (genre != "Unknown") cddb_disc_set_genre(disc.get(), genre.c_str());
    // Text that is not a number parses as 0 and is skipped, as is any year outside 1 to 9999.
    const long year = std::strtol(info.year.c_str(), nullptr, 10);
    if (year > 0 && year < 10000) cddb_disc_set_year(disc.get(), static_cast<unsigned>(year));
    for (std::size_t i = 0; i < info.tracks.size(); ++i) {
        cddb_track_t* track = cddb_disc_get_track(disc.get(), static_cast<int>(i));
        // The libcddb disc has only the TOC's tracks, so extra entries in info.tracks are not
        // sent.
        if (!track) break;
        cddb_track_set_title(track, info.tracks[i].title.c_str());
        // Only a track's own artist is sent; the disc's is implied.
        if (!info.tracks[i].artist.empty() && info.tracks[i].artist != info.artist)
            cddb_track_set_artist(track, info.tracks[i].artist.c_str());
    }
    if (!cddb_write(connection.conn, disc.get())) {
        if (error) *error = "CDDB submission failed: " + connection.Error();
        return false;
    }
    return true;
}

}  // namespace tavu::cd
