#include "engine/render/ParticleEffect.h"

#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"

#include <gtest/gtest.h>

namespace {

constexpr float DT = 1.0f / 60.0f;

class ParticleEffectTest : public testing::Test {
protected:
    void SetUp() override {
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("particles");
        engine::SceneObject& object = scene.CreateObject("Sparks");
        object.AddComponent<engine::SceneTransform>().LocalPosition = {1, 2, 3};
        Effect = &object.AddComponent<engine::ParticleEffect>();
        Effect->Duration = 0.5f;
        Effect->EmissionRate = 60.0f;
        Effect->Lifetime = 0.25f;
        Effect->Play();
    }

    // Advances whole frames; returns the frame at which the effect first reports stopped.
    int FramesUntilStopped(int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            Effect->Advance(DT);
            if (Effect->IsStopped()) {
                return frame;
            }
        }
        return -1;
    }

    engine::ParticleEffect* Effect = nullptr;

    engine::ProcessStateGuard _processState;
};

TEST_F(ParticleEffectTest, StopsOnlyWhenEmissionIsOverAndTheLastParticleDied) {
    for (int frame = 0; frame < 30; ++frame) { // exactly the 0.5 s of emission
        Effect->Advance(DT);
    }
    EXPECT_FALSE(Effect->IsEmitting());
    EXPECT_FALSE(Effect->IsStopped()); // the last particles still live
    EXPECT_FALSE(Effect->GetParticles().empty());
    // The last ones were emitted at 0.5 s and live 0.25 s: about 15 more frames.
    const int more = FramesUntilStopped(100);
    EXPECT_GE(more, 14);
    EXPECT_LE(more, 16);
    EXPECT_TRUE(Effect->GetParticles().empty());
}

TEST_F(ParticleEffectTest, EmitsAtItsRateFromItsObject) {
    for (int frame = 0; frame < 6; ++frame) { // 0.1 s at 60 per second
        Effect->Advance(DT);
    }
    ASSERT_EQ(Effect->GetParticles().size(), 6u);
    for (const engine::Particle& particle : Effect->GetParticles()) {
        // Launched upwards from (1, 2, 3) at 1.5 units per second, then pulled down a little.
        EXPECT_LT(glm::distance(particle.Position, glm::vec3(1, 2, 3)), 1.5f * 0.1f + 1e-4f);
    }
}

TEST_F(ParticleEffectTest, StopEndsItAtOnce) {
    Effect->Advance(DT);
    Effect->Stop();
    EXPECT_TRUE(Effect->IsStopped());
    EXPECT_TRUE(Effect->GetParticles().empty());
    Effect->Advance(DT); // a stopped effect stays stopped
    EXPECT_TRUE(Effect->IsStopped());
}

TEST_F(ParticleEffectTest, SameSeedSameParticles) {
    engine::ParticleEffect& other = Effect->GetSceneObject().AddComponent<engine::ParticleEffect>();
    other.Duration = Effect->Duration;
    other.EmissionRate = Effect->EmissionRate;
    other.Lifetime = Effect->Lifetime;
    other.Play();
    for (int frame = 0; frame < 10; ++frame) {
        Effect->Advance(DT);
        other.Advance(DT);
    }
    ASSERT_EQ(Effect->GetParticles().size(), other.GetParticles().size());
    for (size_t i = 0; i < other.GetParticles().size(); ++i) {
        EXPECT_EQ(Effect->GetParticles()[i].Position, other.GetParticles()[i].Position);
    }
}

} // namespace
