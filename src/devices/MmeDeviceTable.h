// MmeDeviceTable: the numbers of the MME family's devices. A device's id is its place in the list
// of ALSA playback PCMs (AlsaDeviceList), counted from 1.
//
// ALSA's list changes when a card comes or goes, which would shift every number after it: the
// number the Engine saved for an unplugged card would then name another output, and the
// device-loss recovery would "recover" onto it. So the numbers refer to the latest listing, kept
// here, until the next listing: a number keeps naming the same PCM, which simply fails to open
// while its card is away and opens again when the card is back. A number asked for before any
// listing lists first.
//
// Threads: any; the table is guarded by a mutex and is never touched by the clock thread.
#pragma once

#include <string>
#include <vector>

#include "devices/AlsaDeviceList.h"

namespace tavu {

struct MmeDevice {
    int number = 0;           // the id, from 1
    AlsaPcmDevice pcm;
};

// Lists the devices afresh and makes this listing the one numbers refer to.
std::vector<MmeDevice> ListMmeDevices();
// The ALSA PCM name of device `number` in the latest listing; empty when there is no such device.
std::string ResolveMmeDevice(int number);

}  // namespace tavu
