#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target into fuzz/corpus/<target>/ (committed; run again only
# to change the seeds). Seeds are small valid inputs of each kind, so the fuzzer starts past the
# first checks of each parser. Needs sox, lame, flac, ffmpeg, python3 and a built tavu-tool
# (TAVU_TOOL, default build/src/tool/tavu-tool) for the library rows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
tool=${TAVU_TOOL:-$root/build/src/tool/tavu-tool}
corpus="$here/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$corpus"
mkdir -p "$corpus"/{mpeg_source,mpeg_probe,flac_source,flac_probe,wma_source,tags,library_row,settings,hid_input,unit_reports}

# Audio: a fifth of a second of tone, so each seed is a few kilobytes.
sox -n -r 44100 -c 2 -b 16 "$work/stereo.wav" synth 0.1 sine 440 sine 660 vol 0.2
sox -n -r 22050 -c 1 -b 16 "$work/mono22.wav" synth 0.1 sine 440 vol 0.2
sox -n -r 48000 -c 1 -b 24 "$work/mono24.wav" synth 0.1 sine 440 vol 0.2

lame --quiet -b 128 "$work/stereo.wav" "$corpus/mpeg_source/cbr.mp3"
lame --quiet -V 5 "$work/stereo.wav" "$corpus/mpeg_source/vbr-info.mp3"
lame --quiet -V 5 -t "$work/stereo.wav" "$corpus/mpeg_source/vbr-no-info.mp3"
lame --quiet -b 32 "$work/mono22.wav" "$corpus/mpeg_source/mpeg2-mono.mp3"
lame --quiet -b 128 --tt "Seed Title" --ta "Seed Artist" --tl "Seed Album" --tg Techno --add-id3v2 \
  "$work/stereo.wav" "$corpus/mpeg_source/id3v2.mp3"
ffmpeg -loglevel error -i "$work/stereo.wav" -c:a mp2 -b:a 128k -f mp2 "$corpus/mpeg_source/layer2.mp2"
cp "$corpus"/mpeg_source/* "$corpus/mpeg_probe/"

flac --silent "$work/stereo.wav" -o "$corpus/flac_source/stereo16.flac"
flac --silent "$work/mono24.wav" -o "$corpus/flac_source/mono24.flac"
flac --silent --blocksize=256 "$work/mono22.wav" -o "$corpus/flac_source/blocks256.flac"
flac --silent -T "TITLE=Seed Title" -T "ARTIST=Seed Artist" -T "GENRE=House" "$work/stereo.wav" \
  -o "$corpus/flac_source/tagged.flac"
cp "$corpus"/flac_source/* "$corpus/flac_probe/"

ffmpeg -loglevel error -i "$work/stereo.wav" -c:a wmav2 -b:a 64k \
  -metadata title="Seed Title" -metadata artist="Seed Artist" "$corpus/wma_source/stereo.wma"

# Tags: the first byte picks the file type (0 .mp3, 1 .flac, 2 .wma).
prefix() { { printf "\\x$1"; cat "$2"; } > "$3"; }
prefix 00 "$corpus/mpeg_source/id3v2.mp3" "$corpus/tags/id3v2.mp3.seed"
prefix 00 "$corpus/mpeg_source/cbr.mp3" "$corpus/tags/plain.mp3.seed"
prefix 01 "$corpus/flac_source/tagged.flac" "$corpus/tags/vorbis.flac.seed"
prefix 02 "$corpus/wma_source/stereo.wma" "$corpus/tags/asf.wma.seed"

# Library rows: the blobs of a real analysed track (a 12 s click track added and scanned).
sox -n -r 44100 -c 2 -b 16 "$work/click.wav" synth 0.01 sine 1000 pad 0 0.49 repeat 23
"$tool" library --db "$work/lib.db" init > /dev/null
"$tool" library --db "$work/lib.db" add "$work/click.wav" > /dev/null
"$tool" library --db "$work/lib.db" scan > /dev/null
python3 - "$work/lib.db" "$corpus/library_row" <<'PY'
import sqlite3, sys
db, out = sys.argv[1], sys.argv[2]
cues, grid, peaks = sqlite3.connect(db).execute(
    "SELECT Cues, BeatGrid, PeakFile FROM libtracks LIMIT 1").fetchone()
cues, grid, peaks = bytes(cues or b""), bytes(grid or b""), bytes(peaks or b"")
def pad(blob, unit):  # the target cuts blobs at multiples of unit
    return blob + b"\0" * (-len(blob) % unit)
cues, grid, peaks = pad(cues, 4), pad(grid, 16), pad(peaks, 8)[:255 * 8]
assert len(cues) // 4 < 256 and len(grid) // 16 < 256
seed = bytes([1, len(cues) // 4, len(grid) // 16, len(peaks) // 8]) + cues + grid + peaks + "Seed Ärtist".encode()
open(out + "/analysed-row.seed", "wb").write(seed)
open(out + "/cues.blob", "wb").write(cues)
open(out + "/grid.blob", "wb").write(grid)
PY

cat > "$corpus/settings/typical.ini" <<'INI'
[Audio]
SampleRate=44100
FrameSize=448
ExternalMixer=0
Output1=33619968
Output2=33751040
[General]
AutoScan=1
INI
printf '[Audio]\nSampleRate=abc\nFrameSize=-1\nOutput1=65535\n' > "$corpus/settings/odd.ini"

python3 - "$corpus" <<'PY'
import sys
out = sys.argv[1]
# A report descriptor shaped like the unit's: vendor page, 24 input bytes and 64 output bytes.
descriptor = bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                    0x95, 0x18, 0x09, 0x01, 0x81, 0x02,
                    0x95, 0x40, 0x09, 0x02, 0x91, 0x02, 0xC0])
open(out + "/hid_input/descriptor.seed", "wb").write(bytes([1]) + descriptor)
controls = bytes([0, 1, 0x01, 0x00, 0x00, 0x02, 10, 250, 3, 4, 0x40, 0, 0x00, 0x01, 2, 13]) + bytes(9)
touch = bytes([0, 2, 9, 0, 0, 0, 0, 0, 1]) + bytes(16)
text = bytes([0, 3]) + b"find me".ljust(22, b"\0") + bytes([1])
open(out + "/hid_input/reports.seed", "wb").write(bytes([0]) + bytes([0]) + controls + bytes([0]) + touch + bytes([0]) + text)
# Output reports for the virtual unit: a lamp report and a text report (selector byte odd).
lamps = bytes([0, 1]) + bytes(range(1, 64))
text_out = bytes([0, 2, 0, 0, 5]) + b"HELLO".ljust(60, b"\0")
open(out + "/unit_reports/reports.seed", "wb").write(bytes([1]) + bytes([0]) + lamps + bytes([0]) + text_out)
PY
printf '\x00press a 1\nrelease a 1\njog a 5\ntouch 9\ntype hello\n' > "$corpus/unit_reports/script.seed"
echo "seeds in $corpus"
