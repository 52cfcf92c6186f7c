#pragma once

#include "engine/scene/Scene.h"

namespace game {

/// Name of the test scene of the job and value-copy experiments.
inline constexpr const char* JOBS_SCENE = "jobs";

/// Builds the experiments' scene: a CreateJob and a TestStruct, which log their outcomes when the
/// scene starts.
void BuildJobsScene(engine::Scene& scene);

} // namespace game
