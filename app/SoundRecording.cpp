/*
 * Grows a buffer of 16-bit samples in step with game time, one Advance a frame up to a time limit,
 * and encodes it as WAV on request.
 */
#include "app/SoundRecording.h"

#include "engine/audio/WavFile.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace app {

SoundRecording::SoundRecording(const engine::SoundControls& controls, uint64_t seed)
    : _controls(controls)
    , _mixer(engine::SandMixer::DEFAULT_SAMPLE_RATE, seed) {}

void SoundRecording::Advance(float deltaSeconds) {
    if (_full) {
        return;
    }
    _gameSeconds += deltaSeconds;
    const double rate = _mixer.GetSampleRate();
    // Counted from the start, so frames of any length add up to the run's game time exactly.
    const auto due = static_cast<size_t>(std::llround(std::min(_gameSeconds, MAX_SECONDS) * rate));
    // A frame too short to reach the next sample renders nothing; its time stays in _gameSeconds
    // and counts later.
    if (due <= _samples.size()) {
        return;
    }
    _block.resize(due - _samples.size());
    _mixer.Render(_block, _controls);
    std::transform(_block.begin(), _block.end(), std::back_inserter(_samples), engine::ToPcm16);
    // The samples were already capped at MAX_SECONDS above; _full makes later calls return at
    // once, so the warning appears once.
    if (_gameSeconds >= MAX_SECONDS) {
        _full = true;
        engine::LogWarning("Audio", "--audio: the recording stops after {:.0f} minutes",
                           MAX_SECONDS / 60.0);
    }
}

std::vector<uint8_t> SoundRecording::EncodeWav() const {
    return engine::EncodeWav(_samples, _mixer.GetSampleRate());
}

} // namespace app
