#pragma once

#include "engine/audio/SoundControls.h"

#include <array>
#include <cstdint>
#include <span>

namespace engine {

/// The sound of sand, synthesised from noise with no recorded assets: a pour hiss whose loudness
/// follows the grains poured per second, soft ticks for grains landing (a few voices a block, so
/// the cost does not grow with the grains), and a low rush for sand sliding, loudest while the
/// paper turns and the loose sand runs off. Every level glides to its target and a tick rises from
/// zero, so nothing starts or stops with a click: at 44.1 kHz or more, the output never moves by
/// more than MAX_SAMPLE_STEP between two samples, and it stays inside (-1, 1).
///
/// Threading contract: one thread renders (the audio device's, or the main thread for a
/// recording); it reads the controls, which another thread may write meanwhile.
class SandMixer {
public:
    static constexpr int DEFAULT_SAMPLE_RATE = 48000;

    /// The most the output moves between two samples, whatever the controls do (the busiest mix
    /// moves by under 0.085): a sound that started or stopped on a step would jump by up to its
    /// whole amplitude, 0.1 to 0.3.
    static constexpr float MAX_SAMPLE_STEP = 0.1f;

    /// A pour of this many grains per second or more hisses at full loudness.
    static constexpr float FULL_POUR_RATE = 400.0f;

    /// Sand sliding at this summed speed (units per second) or more rushes at full loudness.
    static constexpr float FULL_SLIDING_SPEED = 400.0f;

    /// A mixer at sampleRate (samples per second); its noise comes from seed, so the same controls
    /// give the same samples.
    SandMixer(int sampleRate, uint64_t seed);

    /// Fills out with the next samples (mono, in (-1, 1)) for what the controls ask now.
    void Render(std::span<float> out, const SoundControls& controls);

    /// True while anything can still be heard, a sound fading out included.
    bool IsAudible() const;

    int GetSampleRate() const { return _sampleRate; }

private:
    // A state-variable filter (topology-preserving form): stable at any setting, two states.
    struct Filter {
        float A1 = 0.0f;
        float A2 = 0.0f;
        float A3 = 0.0f;
        float State1 = 0.0f;
        float State2 = 0.0f;
    };

    struct FilterOut {
        float BandPass;
        float LowPass;
    };

    // One landing: a short ring that rises over a few samples and dies away in milliseconds.
    struct Tick {
        int Delay = 0;    // samples before it starts
        int Rising = 0;   // samples of its rise still to come
        float Cos = 1.0f; // its oscillator, turned by the rotation each sample
        float Sin = 0.0f;
        float RotateCos = 1.0f;
        float RotateSin = 0.0f;
        float Gain = 0.0f;  // envelope now
        float Peak = 0.0f;  // envelope at the top of the rise
        float Decay = 1.0f; // envelope factor per sample after the rise
        bool Active = false;
    };

    static constexpr int TICK_VOICES = 32;

    static Filter MakeFilter(float cutoffHz, float q, int sampleRate);
    static FilterOut Run(Filter& filter, float in);

    float Noise();
    float Uniform(float from, float to);
    void StartTicks(uint64_t landings, int blockLength);
    float RenderTicks();
    void GlideLevels(float pourTarget, float slideTarget, float masterTarget);

    int _sampleRate;
    uint64_t _random;
    Filter _hiss;
    Filter _rush;
    float _pourLevel = 0.0f;
    float _slideLevel = 0.0f;
    float _master = 1.0f;
    float _riseCoefficient = 0.0f; // one-pole glide per sample towards a louder target
    float _fallCoefficient = 0.0f; // ... towards a quieter one
    float _muteCoefficient = 0.0f;
    uint64_t _landingsHeard = 0;
    bool _landingsSeen = false;
    std::array<Tick, TICK_VOICES> _ticks{};
    int _activeTicks = 0;
};

} // namespace engine
