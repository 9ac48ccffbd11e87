#pragma once
// Whether the process's capture and playback are closed (or were never opened) and nothing is
// under way on them: what a talk screen leaves once it is gone. Thread: UI.

#include "audio_devices.h"

namespace vorlink::test {

inline bool audioDevicesIdle()
{
    const AudioLine *capture = AudioDevices::instance()->capture();
    const AudioLine *playback = AudioDevices::instance()->playback();
    return capture->wantedFor() == 0 && capture->openFor() == 0 && !capture->isBusy() && playback->wantedFor() == 0
           && playback->openFor() == 0 && !playback->isBusy();
}

} // namespace vorlink::test
