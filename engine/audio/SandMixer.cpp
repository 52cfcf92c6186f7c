#include "engine/audio/SandMixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

// Loudness of each sound at full strength, as a share of full scale. The rush of the turn is the
// loudest: it is the moment the picture appears.
constexpr float HISS_GAIN = 0.26f;
constexpr float RUSH_GAIN = 0.75f;
constexpr float TICK_GAIN = 0.05f;

// The hiss is broad noise around this band; the rush, noise below this cut-off.
constexpr float HISS_CENTRE_HZ = 1500.0f;
constexpr float HISS_Q = 0.6f;
constexpr float RUSH_CUTOFF_HZ = 520.0f;
constexpr float RUSH_Q = 0.6f;

// How fast a level glides: quick enough that sound answers the sand within a frame or two, slow
// enough that no change is a step. A mute fades fastest.
constexpr float RISE_SECONDS = 0.03f;
constexpr float FALL_SECONDS = 0.08f;
constexpr float MUTE_SECONDS = 0.02f;

// A tick: a soft knock in this range, rising over a fraction of a millisecond and gone in a few.
constexpr float TICK_LOW_HZ = 700.0f;
constexpr float TICK_HIGH_HZ = 1900.0f;
constexpr float TICK_RISE_SECONDS = 0.0004f;
constexpr float TICK_SHORTEST_SECONDS = 0.0015f; // decay time constants
constexpr float TICK_LONGEST_SECONDS = 0.004f;
// Landings beyond this rate blur into the hiss anyway; the voices are few so the cost is fixed.
constexpr float MOST_TICKS_PER_SECOND = 900.0f;

// Below this a level, or the master gain, is silence: what it lets through stays under one 16-bit
// step, so dropping it to nothing is no step either.
constexpr float SILENT = 1e-4f;

// Loudness grows as the square root of what drives it: doubling a pour is clearly louder without
// a slow pour being inaudible.
float Loudness(float share) {
    return std::sqrt(std::clamp(share, 0.0f, 1.0f));
}

float GlideCoefficient(float seconds, int sampleRate) {
    return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(sampleRate)));
}

} // namespace

SandMixer::SandMixer(int sampleRate, uint64_t seed)
    : _sampleRate(std::max(sampleRate, 8000))
    , _random(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull)
    , _hiss(MakeFilter(HISS_CENTRE_HZ, HISS_Q, _sampleRate))
    , _rush(MakeFilter(RUSH_CUTOFF_HZ, RUSH_Q, _sampleRate))
    , _riseCoefficient(GlideCoefficient(RISE_SECONDS, _sampleRate))
    , _fallCoefficient(GlideCoefficient(FALL_SECONDS, _sampleRate))
    , _muteCoefficient(GlideCoefficient(MUTE_SECONDS, _sampleRate)) {
    if (_random == 0) {
        _random = 1; // xorshift never leaves zero
    }
}

SandMixer::Filter SandMixer::MakeFilter(float cutoffHz, float q, int sampleRate) {
    const float nyquistSafe = std::min(cutoffHz, 0.45f * static_cast<float>(sampleRate));
    const float g =
        std::tan(std::numbers::pi_v<float> * nyquistSafe / static_cast<float>(sampleRate));
    const float k = 1.0f / q;
    Filter filter;
    filter.A1 = 1.0f / (1.0f + g * (g + k));
    filter.A2 = g * filter.A1;
    filter.A3 = g * filter.A2;
    return filter;
}

SandMixer::FilterOut SandMixer::Run(Filter& filter, float in) {
    const float v3 = in - filter.State2;
    const float v1 = filter.A1 * filter.State1 + filter.A2 * v3;
    const float v2 = filter.State2 + filter.A2 * filter.State1 + filter.A3 * v3;
    filter.State1 = 2.0f * v1 - filter.State1;
    filter.State2 = 2.0f * v2 - filter.State2;
    return {v1, v2};
}

float SandMixer::Noise() {
    // xorshift64*: fast, and plenty random for the ear.
    _random ^= _random >> 12;
    _random ^= _random << 25;
    _random ^= _random >> 27;
    const auto bits = static_cast<uint32_t>((_random * 0x2545F4914F6CDD1Dull) >> 40);
    return static_cast<float>(bits) * (2.0f / 16777216.0f) - 1.0f;
}

float SandMixer::Uniform(float from, float to) {
    return from + (to - from) * (Noise() * 0.5f + 0.5f);
}

void SandMixer::StartTicks(uint64_t landings, int blockLength) {
    const float seconds = static_cast<float>(blockLength) / static_cast<float>(_sampleRate);
    const auto most = static_cast<uint64_t>(std::ceil(MOST_TICKS_PER_SECOND * seconds));
    const uint64_t count = std::min(landings, most);
    const float rise = std::max(1.0f, TICK_RISE_SECONDS * static_cast<float>(_sampleRate));
    for (uint64_t i = 0; i < count && _activeTicks < TICK_VOICES; ++i) {
        Tick* tick = std::find_if(_ticks.begin(), _ticks.end(),
                                  [](const Tick& candidate) { return !candidate.Active; });
        const float turn = 2.0f * std::numbers::pi_v<float> * Uniform(TICK_LOW_HZ, TICK_HIGH_HZ)
                           / static_cast<float>(_sampleRate);
        const float decaySeconds = Uniform(TICK_SHORTEST_SECONDS, TICK_LONGEST_SECONDS);
        *tick = Tick{};
        tick->Active = true;
        // Spread over the block: landings of one physics step are heard as a patter, not a clap.
        tick->Delay = static_cast<int>(Uniform(0.0f, static_cast<float>(blockLength - 1)));
        tick->Rising = static_cast<int>(rise);
        tick->RotateCos = std::cos(turn);
        tick->RotateSin = std::sin(turn);
        tick->Peak = TICK_GAIN * Uniform(0.35f, 1.0f);
        tick->Decay = std::exp(-1.0f / (decaySeconds * static_cast<float>(_sampleRate)));
        ++_activeTicks;
    }
}

float SandMixer::RenderTicks() {
    float sum = 0.0f;
    const float rise = std::max(1.0f, TICK_RISE_SECONDS * static_cast<float>(_sampleRate));
    for (Tick& tick : _ticks) {
        if (!tick.Active) {
            continue;
        }
        if (tick.Delay > 0) {
            --tick.Delay;
            continue;
        }
        // The oscillator starts at zero, and the envelope at zero: a tick never starts on a step.
        const float c = tick.Cos * tick.RotateCos - tick.Sin * tick.RotateSin;
        const float s = tick.Sin * tick.RotateCos + tick.Cos * tick.RotateSin;
        tick.Cos = c;
        tick.Sin = s;
        if (tick.Rising > 0) {
            tick.Gain += tick.Peak / rise;
            --tick.Rising;
        } else {
            tick.Gain *= tick.Decay;
        }
        sum += s * tick.Gain;
        if (tick.Rising == 0 && tick.Gain < SILENT) {
            tick.Active = false;
            --_activeTicks;
        }
    }
    return sum;
}

void SandMixer::GlideLevels(float pourTarget, float slideTarget, float masterTarget) {
    _pourLevel +=
        (pourTarget - _pourLevel) * (pourTarget > _pourLevel ? _riseCoefficient : _fallCoefficient);
    _slideLevel += (slideTarget - _slideLevel)
                   * (slideTarget > _slideLevel ? _riseCoefficient : _fallCoefficient);
    _master += (masterTarget - _master) * _muteCoefficient;
}

void SandMixer::Render(std::span<float> out, const SoundControls& controls) {
    const float pourTarget = HISS_GAIN * Loudness(controls.GetPourRate() / FULL_POUR_RATE);
    const float slideTarget = RUSH_GAIN * Loudness(controls.GetSlidingSpeed() / FULL_SLIDING_SPEED);
    const float masterTarget = controls.IsMuted() ? 0.0f : 1.0f;
    const uint64_t landings = controls.GetLandingsTotal();
    if (!_landingsSeen) {
        _landingsHeard = landings; // what landed before this mixer existed is not its to hear
        _landingsSeen = true;
    }
    const uint64_t fresh = landings - _landingsHeard;
    _landingsHeard = landings;

    const bool muted = masterTarget == 0.0f && _master < SILENT;
    const bool quiet = pourTarget == 0.0f && slideTarget == 0.0f && _pourLevel < SILENT
                       && _slideLevel < SILENT && _activeTicks == 0 && fresh == 0;
    if (muted || quiet) {
        // Nothing to hear: no noise is made, and the levels stand where they would have glided,
        // so unmuting fades in from silence.
        std::fill(out.begin(), out.end(), 0.0f);
        _pourLevel = muted ? pourTarget : 0.0f;
        _slideLevel = muted ? slideTarget : 0.0f;
        _master = masterTarget;
        _ticks.fill(Tick{});
        _activeTicks = 0;
        return;
    }
    StartTicks(fresh, static_cast<int>(out.size()));
    for (float& sample : out) {
        GlideLevels(pourTarget, slideTarget, masterTarget);
        const float noise = Noise();
        const float hiss = Run(_hiss, noise).BandPass;
        const float rush = Run(_rush, noise).LowPass;
        const float mix = hiss * _pourLevel + rush * _slideLevel + RenderTicks();
        // Soft limit: the mix stays inside full scale however much sand there is.
        sample = std::tanh(mix * _master);
    }
}

bool SandMixer::IsAudible() const {
    return _master >= SILENT && (_pourLevel >= SILENT || _slideLevel >= SILENT || _activeTicks > 0);
}

} // namespace engine
