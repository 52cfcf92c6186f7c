#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

/// What the game asks the sound of sand to be now: the main thread writes it once a frame, and the
/// mixers (on the audio device's thread, or on the main thread for a recording) read it whenever
/// they fill a block, with no lock between them. Each value stands alone, so relaxed atomics
/// suffice: a mixer that reads a new pour rate with last frame's sliding speed only hears the two
/// a block apart.
class SoundControls {
public:
    /// The controls of the process's sound: what the frame loop feeds and the mute button sets.
    static SoundControls& Shared();

    /// Sand poured, in grains made per second (averaged over a short window by the caller).
    void SetPourRate(float grainsPerSecond) { _pourRate.store(grainsPerSecond, RELAXED); }

    /// The summed speed of grains sliding on something, in units per second.
    void SetSlidingSpeed(float unitsPerSecond) { _slidingSpeed.store(unitsPerSecond, RELAXED); }

    /// Counts grains that landed in the last step; each mixer ticks for the ones it has not heard.
    void AddLandings(int grains);

    /// Mutes every mixer (each fades out rather than cutting off).
    void SetMuted(bool muted) { _muted.store(muted, RELAXED); }

    float GetPourRate() const { return _pourRate.load(RELAXED); }

    float GetSlidingSpeed() const { return _slidingSpeed.load(RELAXED); }

    /// Grains landed since the controls were made or reset: a mixer keeps the total it last read.
    uint64_t GetLandingsTotal() const { return _landings.load(RELAXED); }

    bool IsMuted() const { return _muted.load(RELAXED); }

    /// Back to silence, unmuted (a new run in the same process).
    void Reset();

private:
    static constexpr std::memory_order RELAXED = std::memory_order_relaxed;

    std::atomic<float> _pourRate{0.0f};
    std::atomic<float> _slidingSpeed{0.0f};
    std::atomic<uint64_t> _landings{0};
    std::atomic<bool> _muted{false};

    // The audio thread must never wait on the main thread, not even inside an atomic.
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
};

} // namespace engine
