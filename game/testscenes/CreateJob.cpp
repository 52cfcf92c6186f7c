/*
 * Runs two jobs in sequence over one local float and blocks until both are done before reading it.
 */
#include "game/testscenes/CreateJob.h"

#include "engine/jobs/JobSystem.h"
#include "velmora/core/Log.h"

#include <vector>

namespace game {

void CreateJob::OnCreate() {
    std::vector<float> buffer(1, 0.0f); // released when the experiment ends
    const MyJob first{5.0f, buffer};
    const AnotherJob second{buffer};
    const engine::JobHandle written = engine::JobSystem::Schedule([first] { first.Execute(); });
    const engine::JobHandle added =
        engine::JobSystem::Schedule([second] { second.Execute(); }, written);
    // Covers both jobs, as the second depends on the first; their spans need buffer alive until
    // here.
    engine::JobSystem::Complete(added);
    VEL_LOG_INFO("CreateJob", "resultArray[0] = {}", buffer[0]);
}

} // namespace game
