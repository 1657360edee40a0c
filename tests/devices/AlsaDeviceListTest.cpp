// Which of ALSA's device hints the MME family lists as outputs a person can pick.
#include <gtest/gtest.h>

#include "devices/AlsaDeviceList.h"

namespace tavu {
namespace {

// One device hint and whether IsPlaybackChoice must offer it.
struct HintCase {
    // The first string is the PCM name and the last is the ioid; the cases show that an empty ioid
    // is offered just as Output is.
    AlsaHint hint;
    bool listed;
};

// Traced through the cases, a hint is offered when its ioid is empty or Output and its name is
// either default, a sound-server name matched whole, or a name with a CARD= key anywhere among its
// arguments. So iec958 with CARD after DEV is kept, pulsed fails the whole-name match, and
// NOCARD=1 and SLAVE=default carry no CARD key.
TEST(AlsaDeviceList, ListsTheDefaultTheSoundServersAndTheCardsOutputsOnly) {
    // The plug-ins further down carry no CARD argument, so they fall outside the rule even with an
    // empty ioid.
    const HintCase cases[] = {
        {{"default", "Default ALSA Output (currently PulseAudio Sound Server)", ""}, true},
        {{"pulse", "PulseAudio Sound Server", ""}, true},
        {{"pipewire", "PipeWire Sound Server", ""}, true},
        {{"jack", "JACK Audio Connection Kit", ""}, true},
        {{"sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog\nDefault Audio Device", ""}, true},
        {{"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nFront output / input", ""}, true},
        {{"surround51:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\n5.1 Surround output", "Output"}, true},
        {{"hdmi:CARD=HDMI,DEV=0", "HDA ATI HDMI, HDMI 0\nHDMI Audio Output", "Output"}, true},
        {{"plughw:CARD=Device,DEV=0", "USB Audio Device\nHardware device with all software conversions", ""}, true},
        {{"iec958:DEV=0,CARD=PCH", "HDA Intel PCH\nIEC958 (S/PDIF) Digital Audio Output", "Output"}, true},
        // Capture only.
        {{"dsnoop:CARD=PCH,DEV=0", "HDA Intel PCH\nDirect sample snooping device", "Input"}, false},
        {{"pulse", "PulseAudio Sound Server", "Input"}, false},
        // Converter and plumbing plug-ins: they pass sound on to another PCM.
        {{"speexrate", "Rate Converter Plugin Using Speex Resampler", ""}, false},
        {{"lavrate", "Rate Converter Plugin Using Libav/FFmpeg Library", ""}, false},
        {{"samplerate", "Rate Converter Plugin Using Samplerate Library", ""}, false},
        {{"speex", "Plugin using Speex DSP (resample, agc, denoise, echo, dereverb)", ""}, false},
        {{"upmix", "Plugin for channel upmix (4,6,8)", ""}, false},
        {{"vdownmix", "Plugin for channel downmix (stereo) with a simple spacialization", ""}, false},
        {{"null", "Discard all samples (playback) or generate zero samples (capture)", ""}, false},
        {{"oss", "Open Sound System", ""}, false},
        // Names that only look like the listed ones.
        {{"pulsed", "Not the server", ""}, false},
        {{"myfilter:SLAVE=default", "A plug-in whose argument names a card-less PCM", ""}, false},
        {{"dmix:NOCARD=1", "No card argument", ""}, false},
        {{"", "No name", ""}, false},
    };
    // Streams the name and ioid so that a failed case says which hint it was.
    for (const HintCase& c : cases) EXPECT_EQ(IsPlaybackChoice(c.hint), c.listed) << c.hint.name << " / " << c.hint.ioid;
}

}  // namespace
}  // namespace tavu
