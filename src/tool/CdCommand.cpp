// tavu-tool cd: audio CDs and disc images: the drives, a disc's table of contents, ripping a track
// through the CD audio source, and (CdCatalogueActions.cpp) the disc catalogue and CDDB names.
#include <iostream>
#include <map>
#include <vector>

#include "cd/CdDrive.h"
#include "cd/CdDriveList.h"
#include "cd/DiscToc.h"
#include "sources/CdAudioSource.h"
#include "tool/CdActions.h"
#include "tool/ToolCommand.h"
#include "tool/WavWriter.h"

namespace tavu::tool {

namespace {

// Command name passed to every Fail call here, so each error message from this command carries the
// same prefix.
constexpr const char* kName = "cd";
// Frames the rip loop reads from the CD audio source and hands to the WAV writer in each pass; the
// same value sizes the source's blocks in Configure and the stereo sample buffer (kBlockFrames × 2
// int16 values).
constexpr std::uint32_t kBlockFrames = 9408;

// Owns one opened drive for the length of a scope: the destructor releases it on every exit path,
// including the early Fail returns in RunToc and the end of each callback in RunDrives; a null
// drive (a failed open) is left alone.
struct DriveHolder {
    cd::CdDrive* drive = nullptr;
    ~DriveHolder() {
        if (drive) drive->Release();
    }
};

// Turns a count of CD sectors into minutes:seconds at 75 sectors per second, dropping any part
// second; 4520 sectors give 60 seconds, printed as "1:00".
std::string Duration(long long sectors) {
    const long long seconds = sectors / 75;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

// Each "--image" must be followed by a value, which is gathered for the enumeration; any other
// word, including a trailing "--image" with nothing after it, is a usage error with exit code 2.
int RunDrives(const std::vector<std::string>& args) {
    std::vector<std::string> images;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--image" && i + 1 < args.size()) {
            images.push_back(args[++i]);
            continue;
        }
        return Fail(kName, "unknown argument " + EscapeLineText(args[i]), 2);
    }
    int count = 0;
    // The callback prints one block per drive and opens each in turn to describe its disc; a
    // failed open is reported inside the block with its reason instead of ending the walk, and the
    // callback returns true for every drive.
    cd::EnumerateCdDrives(images, [&](const std::string& name, const std::string& drive) {
        ++count;
        std::cout << "drive: " << EscapeLineText(drive) << "\n";
        std::cout << "name: " << EscapeLineText(name) << "\n";
        DriveHolder held;
        std::string reason;
        held.drive = cd::OpenCdDrive(drive, &reason);
        if (!held.drive) {
            std::cout << "disc: unreadable (" << EscapeLineText(reason) << ")\n";
        } else if (held.drive->GetTrackCount() == 0) {
            std::cout << "disc: none\n";
        } else {
            int audio = 0;
            // Track indices run from 0 here; the bool from IsAudioTrack adds as 0 or 1, so audio
            // ends up as the number of audio tracks.
            for (int i = 0; i < held.drive->GetTrackCount(); ++i) audio += held.drive->IsAudioTrack(i);
            std::cout << "disc: " << held.drive->GetTrackCount() << " tracks, " << audio << " audio, "
                      << Duration(held.drive->GetDiscLength()) << "\n";
        }
        return true;
    });
    std::cout << "drives: " << count << "\n";
    return 0;
}

int RunToc(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail(kName, "toc needs DRIVE", 2);
    DriveHolder held;
    std::string reason;
    held.drive = cd::OpenCdDrive(args[0], &reason);
    if (!held.drive) return Fail(kName, EscapeLineText(reason));
    cd::CdDrive& drive = *held.drive;
    if (drive.GetTrackCount() == 0) return Fail(kName, "no disc in " + EscapeLineText(args[0]));
    const std::string tocText = drive.GetCddbToc();
    const auto toc = cd::DiscToc::Parse(tocText);
    char id[16];
    // The disc id is printed as eight hex digits; when the TOC text does not parse, 0 is printed
    // as "00000000" instead of failing the command.
    std::snprintf(id, sizeof id, "%08x", toc ? toc->DiscId() : 0u);
    std::cout << "tracks: " << drive.GetTrackCount() << "\n";
    std::cout << "audio: " << (drive.HasAudioTracks() ? "yes" : "no") << "\n";
    std::cout << "length: " << drive.GetDiscLength() << "\n";
    std::cout << "toc: " << tocText << "\n";
    std::cout << "disc id: " << id << "\n";
    // Printed track numbers start at 1, while GetTrackStart, GetTrackLength and IsAudioTrack take
    // the 0-based index i.
    for (int i = 0; i < drive.GetTrackCount(); ++i)
        std::cout << "track: " << i + 1 << " start " << drive.GetTrackStart(i) << " length " << drive.GetTrackLength(i)
                  << (drive.IsAudioTrack(i) ? " audio" : " data") << "\n";
    return 0;
}

int RunRip(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    bool reverse = false;
    // "--reverse" may appear anywhere among the words; any other word starting with "--" is
    // refused, and all remaining words are kept in order as DRIVE, TRACK and OUT.wav.
    for (const auto& arg : args) {
        if (arg == "--reverse")
            reverse = true;
        else if (arg.starts_with("--"))
            return Fail(kName, "unknown option " + EscapeLineText(arg), 2);
        else
            words.push_back(arg);
    }
    if (words.size() != 3) return Fail(kName, "rip needs DRIVE TRACK OUT.wav", 2);
    const auto track = ParseInteger(words[1]);
    if (!track || *track < 1 || *track > cd::kMaxTracks) return Fail(kName, "TRACK must be 1 to 99", 2);
    // The track is opened as a path below the drive, DRIVE/TRACK.cda; for drive "/dev/sr0" and
    // track 2 this gives "/dev/sr0/2.cda".
    const std::string path = words[0] + "/" + std::to_string(*track) + ".cda";
    CdAudioSource source;
    source.Configure(kBlockFrames, 2, 44100);
    if (source.Open(path.c_str(), 0) != 1) return Fail(kName, OpenFailure(path, source.GetOpenError()));
    WavWriter out;
    if (!out.Open(words[2], 44100)) return Fail(kName, "cannot write " + EscapeLineText(words[2]));
    const long long length = source.GetLength();
    // Backwards ripping starts at position length, the end of the track, and toggles the source
    // into reverse, so successive reads walk down towards frame 0 and the WAV file holds the track
    // reversed.
    source.SetPosition(reverse ? length : 0);
    if (reverse) source.ToggleReverse();
    std::vector<std::int16_t> block(std::size_t{kBlockFrames} * 2);
    bool written = true;
    // Each pass moves a full block except the last: a 20000-frame track gives pieces of 9408, 9408
    // and 1184 frames. A failed write ends the loop early.
    for (long long left = length; left > 0 && written; left -= kBlockFrames) {
        const auto piece = static_cast<std::uint32_t>(std::min<long long>(left, kBlockFrames));
        source.ReadShort(block.data(), piece, 2);
        written = out.Write(block.data(), piece, 2);
    }
    // Finish runs only when every block was written; both failures give the same "cannot write"
    // message.
    if (!written || !out.Finish()) return Fail(kName, "cannot write " + EscapeLineText(words[2]));
    std::cout << "frames: " << length << "\n";
    return 0;
}

// The first argument picks the action and the rest are passed on to it unchanged; no argument at
// all, or an unknown action, is a usage error with exit code 2.
int RunCd(const std::vector<std::string>& args) {
    if (args.empty()) return Fail(kName, "give an action: drives, toc, rip, refresh, lookup or submit", 2);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const std::string& action = args[0];
    if (action == "drives") return RunDrives(rest);
    if (action == "toc") return RunToc(rest);
    if (action == "rip") return RunRip(rest);
    if (action == "refresh") return RunCdRefresh(rest);
    if (action == "lookup") return RunCdLookup(rest);
    if (action == "submit") return RunCdSubmit(rest);
    return Fail(kName, "unknown action " + EscapeLineText(action), 2);
}

// Namespace-scope object built during static initialization, handing ToolCommandRegistration the
// name, the one-line summary, the usage text and RunCd.
const ToolCommandRegistration kCd({
    kName,
    "audio CDs and disc images: drives, table of contents, ripping, catalogue and CDDB names",
    "usage: tavu-tool cd drives [--image IMAGE]...\n"
    "       tavu-tool cd toc DRIVE\n"
    "       tavu-tool cd rip DRIVE TRACK OUT.wav [--reverse]\n"
    "       tavu-tool cd refresh --db PATH [--image IMAGE]... [--choose N] [CDDB options]\n"
    "       tavu-tool cd lookup --db PATH --list KEY [--choose N] [CDDB options]\n"
    "       tavu-tool cd submit --db PATH --list KEY [CDDB options]\n"
    "\n"
    "A DRIVE is a device node (/dev/sr0) or a disc image libcdio opens (a .cue beside its .bin,\n"
    ".nrg, .toc). Disc images count as drives wherever drives are walked.\n"
    "  drives   one block per drive: 'drive:', 'name:' and 'disc:' (tracks, audio tracks,\n"
    "           length, or 'none'); then 'drives: N'\n"
    "  toc      'tracks:', 'audio:', 'length:' (sectors), 'toc:' (the disc's TOC text),\n"
    "           'disc id:', then 'track: N start S length L audio|data' per track\n"
    "  rip      decodes TRACK (from 1) through the CD audio source into a 16-bit stereo WAV file,\n"
    "           backwards with --reverse; prints 'frames: N'\n"
    "  refresh  catalogues the discs in the drives (and IMAGEs) into the library at PATH, looking\n"
    "           each up; per disc 'disc: KEY', 'drive:', 'result:', 'album:', 'artist:'; with\n"
    "           several matches --choose N takes the Nth (from 1), else the disc stays unnamed\n"
    "  lookup   looks the disc list KEY up again and writes the names it gets\n"
    "  submit   sends the names of disc list KEY to the CDDB server\n"
    "CDDB options: --server HOST (default gnudb.gnudb.org), --port N (default 80, HTTP),\n"
    "  --cddbp (the CDDBP line protocol instead of HTTP, usually port 8880), --email ADDRESS,\n"
    "  --offline (no lookups: discs are catalogued unnamed), --timeout SECONDS (default 10)\n",
    RunCd,
});

}  // namespace

}  // namespace tavu::tool
