/*
 * Hands out command buffers and plays them back together at the system's own update. Buffers move
 * from the pending list through playback to a spare list, from which later requests are served
 * before anything new is allocated. Jobs that record into a buffer must be registered as
 * producers, because update, save and restore wait only for those before touching the buffers.
 */
#include "engine/ecs/CommandBufferSystem.h"

#include "engine/ecs/SystemGroup.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"

namespace engine {

CommandBufferSystem::CommandBufferSystem() {
    SetAlwaysUpdate(true);
}

CommandBuffer& CommandBufferSystem::CreateCommandBuffer() {
    GetWorld().ExpectMainThread();
    if (_spare.empty()) {
        _pending.push_back(std::make_unique<CommandBuffer>(GetWorld()));
    } else {
        _pending.push_back(std::move(_spare.back()));
        _spare.pop_back();
    }
    return *_pending.back();
}

void CommandBufferSystem::AddProducer(const JobHandle& job) {
    // A finished job has nothing left to record, so the list holds only jobs that may need waiting
    // for.
    if (!job.IsCompleted()) {
        _producers.push_back(job);
    }
}

void CommandBufferSystem::OnUpdate(SystemContext& context) {
    (void)context;
    for (const JobHandle& producer : _producers) {
        JobSystem::Complete(producer);
    }
    _producers.clear();
    _lastStats = {};
    // Taken out first: a buffer made while playing back (by an observer of the changes) waits for
    // the next update.
    std::vector<std::unique_ptr<CommandBuffer>> buffers = std::move(_pending);
    // A moved-from vector has an unspecified state; clearing makes it surely empty before playback
    // can add to it.
    _pending.clear();
    for (auto& buffer : buffers) {
        _lastStats += buffer->Playback();
        // Playback has emptied the buffer, so it can be handed out again as it is.
        _spare.push_back(std::move(buffer));
    }
}

Result<void> CommandBufferSystem::SaveState(StateWriter& out) const {
    // Recording must have ended before records are read; the handles stay listed, and the next
    // update completes them again.
    for (const JobHandle& producer : _producers) {
        JobSystem::Complete(producer);
    }
    out.Put(_lastStats);
    out.Put(static_cast<uint32_t>(_pending.size()));
    for (const auto& buffer : _pending) {
        if (Result<void> saved = buffer->SaveState(out); !saved) {
            return saved;
        }
    }
    return Ok();
}

Result<void> CommandBufferSystem::RestoreState(StateReader& in) {
    for (const JobHandle& producer : _producers) {
        JobSystem::Complete(producer);
    }
    _producers.clear();
    for (auto& buffer : _pending) {
        buffer->Clear();
        _spare.push_back(std::move(buffer));
    }
    _pending.clear();
    in.Get(_lastStats);
    const auto count = in.Get<uint32_t>();
    // Bounds a damaged count before the loop creates a buffer for each.
    if (count > in.GetRemaining()) {
        return Error("{} pending command buffers cannot be in what is left", count);
    }
    for (uint32_t i = 0; i < count && in.IsGood(); ++i) {
        if (Result<void> restored = CreateCommandBuffer().RestoreState(in); !restored) {
            return restored;
        }
    }
    return Ok();
}

BeginFrameCommandBufferSystem::BeginFrameCommandBufferSystem() {
    UpdateInGroup<InitializationGroup>();
    SetPhase(SystemPhase::First);
}

EndSimulationCommandBufferSystem::EndSimulationCommandBufferSystem() {
    SetPhase(SystemPhase::Last);
}

} // namespace engine
