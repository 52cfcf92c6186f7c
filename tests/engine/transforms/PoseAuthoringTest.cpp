/*
 * Checks that converting a scene object with a PoseAuthoring gives its entity the same world
 * matrix that the transform system builds from the entity's Position and Rotation. If the two
 * disagreed, an object would jump at the first Update after its conversion. The pose has both a
 * turn and an offset, so mixing up their order would show.
 */
#include "engine/transforms/PoseAuthoring.h"

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/TransformSystem.h"
#include "engine/transforms/WorldMatrix.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace {

TEST(PoseAuthoring, ConvertedPoseAgreesWithTheTransformSystem) {
    const engine::ProcessStateGuard restore;
    engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("pose");
    engine::SceneObject& paper = scene.CreateObject("paper");
    auto& pose = paper.AddComponent<engine::PoseAuthoring>();
    pose.Position = {-2.0f, 0.1f, -2.75f};
    pose.Rotation = glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0));

    engine::World world;
    world.CreateSystem<engine::TransformSystem>();
    engine::EntityConversion conversion(world);
    conversion.ConvertScene(scene);
    const engine::Entity entity = conversion.GetEntity(paper);
    // Taken as a copy, because the Update below writes the entity's matrix again and a reference
    // would compare the new matrix with itself.
    const glm::mat4 converted = world.Get<const engine::WorldMatrix>(entity).Value;
    EXPECT_EQ(world.Get<const engine::Position>(entity).Value, pose.Position);

    world.Update(); // rebuilds the matrix from Position and Rotation
    const glm::mat4& placed = world.Get<const engine::WorldMatrix>(entity).Value;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(placed[column][row], converted[column][row], 1e-6f);
        }
    }
}

} // namespace
