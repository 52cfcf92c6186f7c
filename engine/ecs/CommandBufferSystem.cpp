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
    _pending.clear();
    for (auto& buffer : buffers) {
        _lastStats += buffer->Playback();
        _spare.push_back(std::move(buffer));
    }
}

BeginFrameCommandBufferSystem::BeginFrameCommandBufferSystem() {
    UpdateInGroup<InitializationGroup>();
    SetPhase(SystemPhase::First);
}

EndSimulationCommandBufferSystem::EndSimulationCommandBufferSystem() {
    SetPhase(SystemPhase::Last);
}

} // namespace engine
