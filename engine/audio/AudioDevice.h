#pragma once

#include "engine/audio/SoundControls.h"
#include "engine/core/Result.h"

#include <memory>
#include <string>

namespace engine {

/// The speakers (SDL2's audio device): a SandMixer renders on the device's own thread from the
/// controls, so the sound goes on smoothly whatever the frames do. Opening fails where there is no
/// sound device (a server, a container, CI); the game then plays silent. Main thread, except the
/// mixing inside.
class AudioDevice {
public:
    /// Opens the default output and starts playing what the controls ask for (silence until they
    /// ask for something), or says why there is no sound.
    static Result<std::unique_ptr<AudioDevice>> Open(const SoundControls& controls, uint64_t seed);

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    /// True while the last block mixed could be heard (a sound fading out included).
    bool IsAudible() const;

    /// Blocks mixed so far (tests wait on it).
    uint64_t CountBlocks() const;

    int GetSampleRate() const;

    /// The audio driver SDL chose ("pulseaudio", "alsa", "disk", ...).
    const std::string& GetDriverName() const;

    struct State; // SDL's device and the mixer, in AudioDevice.cpp

private:
    AudioDevice();

    std::unique_ptr<State> _state;
};

} // namespace engine
