// TrackRecord fields, locking and display texts. Storage (rows, Insert, Update) is in
// TrackRecordStorage.cpp, the classes and factories in TrackRecordKinds.cpp.
#include "library/TrackRecord.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "library/FileUrl.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

// Formats into a 64-byte stack buffer. snprintf returns the length the whole text would need, so
// the length is clamped to 63 and a longer result keeps its first 63 bytes; a negative return (an
// encoding error) gives "".
std::string Printf(const char* format, auto... values) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, values...);
    if (length < 0) return {};
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// A zero time means the date was never set and shows as "". ctime_r gives local time as text
// ending in a newline, which is stripped along with any carriage return.
std::string FormatDate(std::int64_t seconds) {
    if (seconds == 0) return {};
    const std::time_t time = static_cast<std::time_t>(seconds);
    char buffer[64];  // ctime_r needs 26 bytes
    if (!ctime_r(&time, buffer)) return {};
    std::string text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

// The record starts with an empty cue list of its own. SetCueList and Reset also always leave a
// list in place, so cueList_ is not null after construction.
TrackRecord::TrackRecord(TrackRecordOwner* owner) : cueList_(Ref<CueList>::Adopt(new CueList)) {
    owner_ = Ref<TrackRecordOwner>::Share(owner);
}

TrackRecord::~TrackRecord() = default;

// The field is copied while the lock is held, so the caller gets a whole value even while the
// worker thread is writing the record.
template <typename T>
T TrackRecord::Read(T TrackFields::*member) const {
    std::lock_guard lock(mutex_);
    return fields_.*member;
}

template <typename T>
void TrackRecord::Write(T TrackFields::*member, T value) {
    std::lock_guard lock(mutex_);
    fields_.*member = std::move(value);
}

// The text is cut to the limit before the lock is taken, so the UTF-8 scan runs outside it. Only
// the assignment is guarded.
void TrackRecord::WriteText(std::string TrackFields::*member, std::string_view text, std::size_t limit) {
    std::string limited = LimitUtf8(text, limit);
    std::lock_guard lock(mutex_);
    fields_.*member = std::move(limited);
}

// This takes no lock itself because EditFields calls it with mutex_ already held. It cuts the six
// long texts to 127 bytes and the four short ones to 39; the URL is not touched.
void TrackRecord::ClampTexts(TrackFields& f) const {
    for (auto* text : {&f.album, &f.artist, &f.genre, &f.comment, &f.composer, &f.grouping})
        *text = LimitUtf8(*text, kLongTextLimit);
    for (auto* text : {&f.kind, &f.format, &f.id3Tag, &f.encoder}) *text = LimitUtf8(*text, kShortTextLimit);
}

// The order of steps matters. dateModified is stamped first so that the job writes it. Then the
// pending masks become this save's mark change. Then the reference for the request is taken before
// the post, so the record outlives the queued job.
int TrackRecord::Save(int flag) {
    if (!owner_) return 1;
    Notifier* library = owner_->GetSaveTarget();
    if (!library) return 1;
    Write(&TrackFields::dateModified, static_cast<std::int64_t>(std::time(nullptr)));
    {
        // The changes made until now belong to this save; later ones go with a later save.
        std::lock_guard lock(mutex_);
        // The pending masks become this save's queued change and are zeroed. Marks set after this
        // line then belong to a later Save.
        savedMarks_.push_back({deckMarkSet_, deckMarkClear_});
        deckMarkSet_ = 0;
        deckMarkClear_ = 0;
    }
    AddRef();  // held by the request until the Library's job is done with the record
    library->Post(kSaveTrackRequest, PointerToWord(this), flag);
    return 3;
}

// Example: first sets bit 1 and second clears it, so set = 0 and clear = 1, and the bit ends
// cleared. If first clears bit 1 and second sets it, set = 1 and clear = 0, and the bit ends set.
DeckMarkChange ThenApply(DeckMarkChange first, DeckMarkChange second) {
    // Applying first gives (x | s1) & ~c1, then second ((x | s1) & ~c1 | s2) & ~c2. A bit ends set
    // when second sets it without clearing it, or first set it and neither clears it; it ends
    // cleared when second clears it, or first cleared it and second does not set it again.
    DeckMarkChange both;
    both.set = (second.set & ~second.clear) | (first.set & ~first.clear & ~second.clear);
    both.clear = second.clear | (first.clear & ~second.set);
    return both;
}

// This removes the unwritten changes and the oldest saved change from the record, but only reads
// the pending masks when no saved change is waiting. Example: unwritten {set 1}, then saved {clear
// 1}, gives change {set 0, clear 1}.
TrackRecord::MarksTaken TrackRecord::TakeMarks() {
    std::lock_guard lock(mutex_);
    MarksTaken taken;
    taken.unwritten = std::exchange(unwrittenMarks_, std::nullopt);
    if (!savedMarks_.empty()) {
        taken.saved = savedMarks_.front();
        savedMarks_.pop_front();
    }
    const DeckMarkChange own = taken.saved ? *taken.saved : DeckMarkChange{deckMarkSet_, deckMarkClear_};
    taken.change = taken.unwritten ? ThenApply(*taken.unwritten, own) : own;
    return taken;
}

// This rebuilds what was taken (unwritten first, then saved). If neither was taken, nothing is
// given back. The result goes ahead of any unwritten change recorded since TakeMarks, so the order
// of writes is kept.
void TrackRecord::ReturnMarks(const MarksTaken& taken) {
    // The pending masks were only read, so they are still in the record; what a Save fixed, and what
    // earlier writes failed to store, comes back ahead of anything that failed since.
    std::optional<DeckMarkChange> back = taken.unwritten;
    if (taken.saved) back = back ? ThenApply(*back, *taken.saved) : *taken.saved;
    if (!back) return;
    std::lock_guard lock(mutex_);
    unwrittenMarks_ = unwrittenMarks_ ? ThenApply(*back, *unwrittenMarks_) : *back;
}

// A zero mask leaves the earlier value in place, so this call cannot cancel a pending mask. Only
// Save and Reset put the masks back to 0.
void TrackRecord::SetDeckMarkChanges(std::int32_t clearMask, std::int32_t setMask) {
    std::lock_guard lock(mutex_);
    if (clearMask != 0) deckMarkClear_ = clearMask;
    if (setMask != 0) deckMarkSet_ = setMask;
}

// The URL and the override are copied under the lock, and the conversion runs outside it. A '/' is
// added only when the override does not already end in '/' or '\'.
std::string TrackRecord::GetFilePath() const {
    std::string url, root;
    {
        std::lock_guard lock(mutex_);
        url = fields_.url;
        root = rootOverride_;
    }
    const auto path = FileUrlToPath(url);
    if (!path) return {};
    if (root.empty()) return *path;
    // The override replaces the root of the path: "/3.cda" under "/media/cdrom" is
    // "/media/cdrom/3.cda".
    std::string_view relative = *path;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    if (root.back() != '/' && root.back() != '\\') root += '/';
    return root + std::string(relative);
}

std::string TrackRecord::GetUrl() const { return Read(&TrackFields::url); }
void TrackRecord::SetUrl(std::string_view url) { Write(&TrackFields::url, std::string(url)); }

void TrackRecord::SetRootOverride(std::string_view root) {
    std::lock_guard lock(mutex_);
    rootOverride_.assign(root);
}

// Example: "/music/song.wave" gives ".wave", then "wave", then "wav" (three characters), then
// "WAV". Only ASCII letters are upper-cased. An empty path gives "".
std::string TrackRecord::GetExtension() const {
    std::string extension = std::filesystem::path(GetFilePath()).extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    if (extension.size() > 3) extension.resize(3);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return extension;
}

std::string TrackRecord::GetAlbum() const { return Read(&TrackFields::album); }
void TrackRecord::SetAlbum(std::string_view text) { WriteText(&TrackFields::album, text, kLongTextLimit); }
std::string TrackRecord::GetArtist() const { return Read(&TrackFields::artist); }
void TrackRecord::SetArtist(std::string_view text) { WriteText(&TrackFields::artist, text, kLongTextLimit); }
std::string TrackRecord::GetGenre() const { return Read(&TrackFields::genre); }
void TrackRecord::SetGenre(std::string_view text) { WriteText(&TrackFields::genre, text, kLongTextLimit); }
std::string TrackRecord::GetComment() const { return Read(&TrackFields::comment); }
void TrackRecord::SetComment(std::string_view text) { WriteText(&TrackFields::comment, text, kLongTextLimit); }
std::string TrackRecord::GetComposer() const { return Read(&TrackFields::composer); }
void TrackRecord::SetComposer(std::string_view text) { WriteText(&TrackFields::composer, text, kLongTextLimit); }
std::string TrackRecord::GetGrouping() const { return Read(&TrackFields::grouping); }
void TrackRecord::SetGrouping(std::string_view text) { WriteText(&TrackFields::grouping, text, kLongTextLimit); }
std::string TrackRecord::GetKind() const { return Read(&TrackFields::kind); }
std::string TrackRecord::GetFormat() const { return Read(&TrackFields::format); }
std::string TrackRecord::GetEncoder() const { return Read(&TrackFields::encoder); }
std::string TrackRecord::GetID3Tag() const { return Read(&TrackFields::id3Tag); }

std::int64_t TrackRecord::GetTime() const { return Read(&TrackFields::time); }
std::int32_t TrackRecord::GetRating() const { return Read(&TrackFields::rating); }
void TrackRecord::SetRating(std::int32_t value) { Write(&TrackFields::rating, value); }
std::int32_t TrackRecord::GetPlayCount() const { return Read(&TrackFields::playCount); }
void TrackRecord::SetPlayCount(std::int32_t value) { Write(&TrackFields::playCount, value); }
std::int32_t TrackRecord::GetTrackNumber() const { return Read(&TrackFields::trackNumber); }
void TrackRecord::SetTrackNumber(std::int32_t value) { Write(&TrackFields::trackNumber, value); }
std::int32_t TrackRecord::GetTrackTotal() const { return Read(&TrackFields::trackTotal); }
void TrackRecord::SetTrackTotal(std::int32_t value) { Write(&TrackFields::trackTotal, value); }
std::int32_t TrackRecord::GetDiscNumber() const { return Read(&TrackFields::discNumber); }
void TrackRecord::SetDiscNumber(std::int32_t value) { Write(&TrackFields::discNumber, value); }
std::int32_t TrackRecord::GetDiscTotal() const { return Read(&TrackFields::discTotal); }
void TrackRecord::SetDiscTotal(std::int32_t value) { Write(&TrackFields::discTotal, value); }
std::int64_t TrackRecord::GetDateAdded() const { return Read(&TrackFields::dateAdded); }
std::int64_t TrackRecord::GetDateModified() const { return Read(&TrackFields::dateModified); }
std::int64_t TrackRecord::GetLastPlay() const { return Read(&TrackFields::lastPlay); }
void TrackRecord::SetLastPlay(std::int64_t seconds) { Write(&TrackFields::lastPlay, seconds); }
std::int32_t TrackRecord::GetYear() const { return Read(&TrackFields::year); }
void TrackRecord::SetYear(std::int32_t value) { Write(&TrackFields::year, value); }
std::int32_t TrackRecord::GetSampleRate() const { return Read(&TrackFields::sampleRate); }
double TrackRecord::GetBpm() const { return Read(&TrackFields::bpm); }
// NaN, infinities and values of 1 or less are all stored as 0.
void TrackRecord::SetBpm(double bpm) { Write(&TrackFields::bpm, std::isfinite(bpm) && bpm > 1.0 ? bpm : 0.0); }
std::int32_t TrackRecord::GetBitRate() const { return Read(&TrackFields::bitRate); }
std::int64_t TrackRecord::GetSize() const { return Read(&TrackFields::size); }
std::int32_t TrackRecord::GetChannels() const { return Read(&TrackFields::channels); }
std::int32_t TrackRecord::GetCompilation() const { return Read(&TrackFields::compilation); }
void TrackRecord::SetCompilation(std::int32_t value) { Write(&TrackFields::compilation, value); }
std::int32_t TrackRecord::GetStatus() const { return Read(&TrackFields::status); }

// The key is kept outside fields_, so GetFields and EditFields neither return nor change it.
std::int64_t TrackRecord::GetKey() const {
    std::lock_guard lock(mutex_);
    return key_;
}

void TrackRecord::SetKey(std::int64_t key) {
    std::lock_guard lock(mutex_);
    key_ = key;
}

TrackFields TrackRecord::GetFields() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

// The callback runs while mutex_ is held. Since std::mutex is not recursive, it must not call the
// record's own getters or setters. Afterwards the texts are cut to their limits and a non-finite
// tempo becomes 0.
void TrackRecord::EditFields(const std::function<void(TrackFields&)>& edit) {
    std::lock_guard lock(mutex_);
    edit(fields_);
    ClampTexts(fields_);
    if (!std::isfinite(fields_.bpm)) fields_.bpm = 0.0;
}

std::size_t TrackRecord::GetPeakDataSize() const {
    std::lock_guard lock(mutex_);
    return peakData_.size();
}

std::vector<std::uint8_t> TrackRecord::GetPeakData() const {
    std::lock_guard lock(mutex_);
    return peakData_;
}

void TrackRecord::SetPeakData(std::vector<std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    peakData_ = std::move(data);
}

std::size_t TrackRecord::GetBeatGridCount() const {
    std::lock_guard lock(mutex_);
    return beatGrid_.size();
}

std::vector<std::int64_t> TrackRecord::GetBeatGrid() const {
    std::lock_guard lock(mutex_);
    return beatGrid_;
}

void TrackRecord::SetBeatGrid(std::vector<std::int64_t> items) {
    std::lock_guard lock(mutex_);
    beatGrid_ = std::move(items);
}

// An existing but empty cue list also returns 1. *out is cleared first, so it is null on every
// result but 0.
int TrackRecord::GetCueList(CueList** out) const {
    if (!out) return 4;
    std::lock_guard lock(mutex_);
    *out = nullptr;
    if (!cueList_ || cueList_->Points().empty()) return 1;
    cueList_->AddRef();
    *out = cueList_.get();
    return 0;
}

// The new list is made before the lock is taken. After the swap, replacement holds the old list.
// It is destroyed after the lock_guard, so the old list's reference is dropped outside the lock.
void TrackRecord::SetCueList(CueList* list) {
    Ref<CueList> replacement = list ? Ref<CueList>::Share(list) : Ref<CueList>::Adopt(new CueList);
    std::lock_guard lock(mutex_);
    std::swap(cueList_, replacement);
}

// The name is set through NamedObject before mutex_ is taken. Clearing row_ makes the record
// forget its row, so its next Update writes every column. Queued saved and unwritten mark changes
// are not cleared here.
void TrackRecord::Reset() {
    SetName("");
    Ref<CueList> emptyCues = Ref<CueList>::Adopt(new CueList);
    std::lock_guard lock(mutex_);
    fields_ = TrackFields{};
    rootOverride_.clear();
    deckMarkSet_ = 0;
    deckMarkClear_ = 0;
    key_ = 0;
    peakData_ = {};
    beatGrid_ = {};
    std::swap(cueList_, emptyCues);
    row_.reset();
}

// --- Display texts ---

std::string TrackRecord::FormatTime() const {
    // Seconds are frames divided by the sample rate. For example, 13230000 frames at 44100 Hz is
    // 300 s, which shows as "5:00". %2.2lld pads the seconds to two digits, so 5 shows as "05".
    const TrackFields f = GetFields();
    if (f.sampleRate <= 0 || f.time < 0) return {};
    const long long seconds = f.time / f.sampleRate;
    return Printf("%lld:%2.2lld", seconds / 60, seconds % 60);
}

std::string TrackRecord::FormatPlayCount() const { return Printf("%ld", static_cast<long>(GetPlayCount())); }

std::string TrackRecord::FormatTrackNumber() const {
    const TrackFields f = GetFields();
    // Zero values are still printed, so an untagged track shows "0 of 0".
    return Printf("%ld of %ld", static_cast<long>(f.trackNumber), static_cast<long>(f.trackTotal));
}

std::string TrackRecord::FormatDiscNumber() const {
    const TrackFields f = GetFields();
    return Printf("%ld of %ld", static_cast<long>(f.discNumber), static_cast<long>(f.discTotal));
}

std::string TrackRecord::FormatDateAdded() const { return FormatDate(GetDateAdded()); }
std::string TrackRecord::FormatDateModified() const { return FormatDate(GetDateModified()); }
std::string TrackRecord::FormatLastPlay() const { return FormatDate(GetLastPlay()); }

std::string TrackRecord::FormatYear() const {
    const std::int32_t year = GetYear();
    // Zero and negative years show as "".
    return year > 0 ? Printf("%ld", static_cast<long>(year)) : std::string();
}

// Example: 44100 × 0.001 = 44.1, which prints as "44.100 kHz".
std::string TrackRecord::FormatSampleRate() const { return Printf("%0.3f kHz", GetSampleRate() * 0.001); }

std::string TrackRecord::FormatBpm() const {
    const double bpm = GetBpm();
    // Only a finite tempo above 0 is shown; 0 (unknown) gives "".
    return std::isfinite(bpm) && bpm > 0 ? Printf("%0.2f", bpm) : std::string();
}

// The division is on integers, so 1411200 bits per second shows as "1411 kbps".
std::string TrackRecord::FormatBitRate() const { return Printf("%ld kbps", static_cast<long>(GetBitRate() / 1000)); }

// Sizes are in mebibytes. For example, 3500000 bytes is about 3.34 and prints as "3.3 MB". The
// 99.5 threshold is where two significant digits would round up to 100 and %g would print "1e+02".
std::string TrackRecord::FormatSize() const {
    const double megabytes = static_cast<double>(GetSize()) / 1048576.0;
    // Two significant digits, as "3 MB" or "12 MB"; from 100 MB on %g would switch to exponent
    // notation ("1.3e+02 MB"), so whole megabytes are shown instead.
    if (megabytes >= 99.5) return Printf("%.0f MB", megabytes);
    return Printf("%1.2g MB", megabytes);
}

// Any count other than 1 or 2, including 0, is printed as the number.
std::string TrackRecord::FormatChannels() const {
    const std::int32_t channels = GetChannels();
    if (channels == 1) return "Mono";
    if (channels == 2) return "Stereo";
    return Printf("%ld", static_cast<long>(channels));
}

}  // namespace tavu::library
