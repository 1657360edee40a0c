// DiscList: the track list of one audio disc: the adstracks rows that adscontainer files under the
// disc's adsplaylists row, with the disc's album-level fields (artist, genre, composer,
// compilation, disc number and total, year; the list's name is the album title) and its column
// settings (adscolumns).
//
// Changing an album-level field marks the list, and the next SaveSettings copies those fields to
// every track of the disc. Records read from the list get the drive's root as their root override,
// so their file path names the track on the disc in the drive. Discs keep their tracks:
// DeleteTrack deletes nothing.
//
// Threads and ownership: as TrackList.
#pragma once

#include <string>
#include <string_view>

#include "library/TrackList.h"

namespace tavu::library {

class DiscList final : public TrackList {
public:
    DiscList();

    // Takes the source and reads the disc's row of adsplaylists (key) and its column settings. A
    // missing row leaves the defaults. The filter is never read back.
    void Load(MediaSource* source, std::int64_t key);

    std::string GetArtist() const { return artist_; }
    void SetArtist(std::string_view text);
    std::string GetGenre() const { return genre_; }
    void SetGenre(std::string_view text);
    std::string GetComposer() const { return composer_; }
    void SetComposer(std::string_view text);
    int GetCompilation() const { return compilation_; }
    void SetCompilation(int value);
    int GetDiscNumber() const { return discNumber_; }
    void SetDiscNumber(int value);
    int GetDiscTotal() const { return discTotal_; }
    void SetDiscTotal(int value);
    int GetYear() const { return year_; }
    void SetYear(int value);
    std::string FormatDisc() const;  // "n of total"
    std::string FormatYear() const;  // "" unless above 0
    const std::string& GetToc() const { return toc_; }
    const std::string& GetMediaId() const { return mediaId_; }
    const std::string& GetMuId() const { return muId_; }
    bool IsAlbumChanged() const { return albumChanged_; }

    int SaveSettings(sqlite3* db) override;
    int DeleteTrack(sqlite3* db, std::int64_t key) override { return 3; }

protected:
    const char* TrackTable() const override;
    std::string FromClause() const override;
    std::string MembershipCondition() const override;
    void PrepareRecord(TrackRecord& record) const override;

private:
    ~DiscList() override = default;

    // Album texts keep at most 253 bytes, cut at a character boundary.
    static std::string AlbumText(std::string_view text);

    std::string artist_, genre_, composer_;
    int compilation_ = 0, discNumber_ = 0, discTotal_ = 0, year_ = 0;
    std::string toc_, mediaId_, muId_;
    bool albumChanged_ = false;
};

}  // namespace tavu::library
