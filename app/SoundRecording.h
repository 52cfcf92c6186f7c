#pragma once

#include "engine/audio/SandMixer.h"
#include "engine/audio/SoundControls.h"

#include <cstdint>
#include <vector>

namespace app {

/// The mix of a run, for --audio: a mixer of its own renders, frame by frame on the main thread,
/// as many samples as the frame lasted in game time, from the same controls the speakers hear. A
/// headless run with a fixed delta time therefore gives the same file every time, and needs no
/// sound device. Main thread.
class SoundRecording {
public:
    /// The longest recording kept: half an hour of 16-bit sound is 170 MB in memory.
    static constexpr double MAX_SECONDS = 30.0 * 60.0;

    SoundRecording(const engine::SoundControls& controls, uint64_t seed);

    /// Mixes the sound of a frame that lasted deltaSeconds.
    void Advance(float deltaSeconds);

    /// The WAV file of everything mixed so far.
    std::vector<uint8_t> EncodeWav() const;

private:
    const engine::SoundControls& _controls;
    engine::SandMixer _mixer;
    std::vector<int16_t> _samples;
    std::vector<float> _block;
    double _gameSeconds = 0.0;
    bool _full = false;
};

} // namespace app
