#pragma once

#include "engine/ecs/CommandBuffer.h"
#include "engine/ecs/System.h"
#include "engine/jobs/JobHandle.h"

#include <memory>
#include <vector>

namespace engine {

/// Plays back, at its update, the command buffers that other systems took from it since its last
/// update, in the order they were taken, after completing the jobs registered as producers.
///
/// Reads: nothing. Writes: whatever the buffers record (structural changes, on the main thread).
/// Records: nothing itself.
class CommandBufferSystem : public System {
public:
    /// A new buffer, played back at this system's next update. The reference stays valid until
    /// then; recording into it after that is a programmer error.
    CommandBuffer& CreateCommandBuffer();

    /// A job that records into one of this system's buffers: playback waits for it.
    void AddProducer(const JobHandle& job);

    /// Totals of the last playback (all buffers).
    const PlaybackStats& GetLastPlaybackStats() const { return _lastStats; }

    /// The buffers waiting for playback, record by record.
    Result<void> SaveState(StateWriter& out) const override;

    Result<void> RestoreState(StateReader& in) override;

protected:
    CommandBufferSystem();

    void OnUpdate(SystemContext& context) override;

private:
    std::vector<std::unique_ptr<CommandBuffer>> _pending;
    std::vector<std::unique_ptr<CommandBuffer>> _spare; // played buffers kept for their memory
    std::vector<JobHandle> _producers;
    PlaybackStats _lastStats;
};

/// Plays back at the start of the frame, before the simulation group: grains recorded by the
/// previous frame's systems exist from then on.
class BeginFrameCommandBufferSystem final : public CommandBufferSystem {
public:
    BeginFrameCommandBufferSystem();
};

/// Plays back at the end of the simulation group, after every other system of it.
class EndSimulationCommandBufferSystem final : public CommandBufferSystem {
public:
    EndSimulationCommandBufferSystem();
};

} // namespace engine
