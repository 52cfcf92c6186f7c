#include "engine/audio/AudioDevice.h"

#include "engine/audio/SandMixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <vector>

namespace engine {

struct AudioDevice::State {
    const SoundControls* Controls = nullptr;
    std::optional<SandMixer> Mixer;
    SDL_AudioDeviceID Device = 0;
    int Channels = 1;
    int SampleRate = SandMixer::DEFAULT_SAMPLE_RATE;
    std::string Driver;
    std::vector<float> Mono; // the mixer's block, before it is copied to every channel
    // Written by the device's thread after each block, read by the main thread: lone flags.
    std::atomic<bool> Audible{false};
    std::atomic<uint64_t> Blocks{0};
};

namespace {

// About 10 ms at 48 kHz: short enough that a landing is heard with its frame.
constexpr int BLOCK_SAMPLES = 512;

// On the device's thread: the mixer's samples, in every channel the device has.
void Mix(void* user, Uint8* stream, int length) {
    auto& state = *static_cast<AudioDevice::State*>(user);
    const auto frames =
        static_cast<size_t>(length) / sizeof(float) / static_cast<size_t>(state.Channels);
    if (state.Mono.size() < frames) {
        state.Mono.resize(frames); // only when the device changes its block size
    }
    const std::span<float> mono(state.Mono.data(), frames);
    state.Mixer->Render(mono, *state.Controls);
    auto* out = reinterpret_cast<float*>(stream);
    for (size_t i = 0; i < frames; ++i) {
        std::fill_n(out + i * static_cast<size_t>(state.Channels), state.Channels, mono[i]);
    }
    state.Audible.store(state.Mixer->IsAudible(), std::memory_order_relaxed);
    state.Blocks.fetch_add(1, std::memory_order_relaxed);
}

// ALSA's library prints its own errors to standard error while SDL opens a device through it
// (eight lines on a machine without a sound card), though SDL reports the failure anyway: they are
// dropped, so that no sound device costs one line of the log.
extern "C" void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietenAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD); // only if SDL loaded it
    if (alsa == nullptr) {
        return;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto* set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(DropAlsaMessage);
    }
    dlclose(alsa);
}

} // namespace

AudioDevice::AudioDevice()
    : _state(std::make_unique<State>()) {}

Result<std::unique_ptr<AudioDevice>> AudioDevice::Open(const SoundControls& controls,
                                                       uint64_t seed) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Error("no sound ({})", SDL_GetError());
    }
    QuietenAlsa();
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    State& state = *device->_state;
    state.Controls = &controls;
    state.Driver = SDL_GetCurrentAudioDriver() != nullptr ? SDL_GetCurrentAudioDriver() : "";
    SDL_AudioSpec wanted{};
    wanted.freq = SandMixer::DEFAULT_SAMPLE_RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = BLOCK_SAMPLES;
    wanted.callback = Mix;
    wanted.userdata = &state;
    SDL_AudioSpec got{};
    state.Device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &got,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE
                                | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (state.Device == 0) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Error("no sound device ({}: {})", state.Driver.empty() ? "no driver" : state.Driver,
                     why);
    }
    state.Channels = std::max<int>(1, got.channels);
    state.SampleRate = got.freq;
    state.Mixer.emplace(got.freq, seed);
    state.Mono.resize(std::max<size_t>(got.samples, BLOCK_SAMPLES));
    SDL_PauseAudioDevice(state.Device, 0);
    return device;
}

AudioDevice::~AudioDevice() {
    if (_state->Device != 0) {
        SDL_CloseAudioDevice(_state->Device); // waits for the callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool AudioDevice::IsAudible() const {
    return _state->Audible.load(std::memory_order_relaxed);
}

uint64_t AudioDevice::CountBlocks() const {
    return _state->Blocks.load(std::memory_order_relaxed);
}

int AudioDevice::GetSampleRate() const {
    return _state->SampleRate;
}

const std::string& AudioDevice::GetDriverName() const {
    return _state->Driver;
}

} // namespace engine
