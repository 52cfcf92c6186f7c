/*
 * Checks how a stage rebuild clears the sand and recolours the templates, by running whole frames
 * of a small world. SetUp builds a spawner whose buffer lists four template entities; a test then
 * adds entities or sets the store's request flag and calls Step. The system records its
 * destructions in one frame and they take effect at the start of the next, so a test needs two
 * Steps before it can count what is left. Colours land in the Materials array, which the templates
 * point to.
 */
#include "game/simulation/InitStageSystem.h"

#include "engine/ecs/EntityMarks.h"
#include "engine/render/RenderMesh.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"

#include "tests/game/simulation/SimulationFixture.h"

using namespace game;

namespace {

// A spawner with four templates, each drawing with its own material, and the system.
class InitStageSystemTest : public testing_support::SimulationFixture {
protected:
    void SetUp() override {
        SimulationFixture::SetUp();
        Spawner = World.CreateEntity(engine::WorldMatrix{});
        World.AddBuffer<SunaSpawner>(Spawner);
        for (int colour = 0; colour < 4; ++colour) {
            Templates[colour] = World.CreateEntity(SunaTag{}, TemplateTag{}, engine::TemplateMark{},
                                                   engine::WorldMatrix{},
                                                   engine::RenderMesh{nullptr, &Materials[colour]});
            World.GetBuffer<SunaSpawner>(Spawner).Add({Templates[colour]});
        }
        World.CreateSystem<InitStageSystem>();
    }

    // A player made with SunaTag and no TemplateTag is part of this count too.
    int CountGrains() { return World.Select<const SunaTag>().Without<TemplateTag>().Count(); }

    engine::Material Materials[4];
    engine::Entity Templates[4];
    engine::Entity Spawner;
};

TEST_F(InitStageSystemTest, ClearsEveryGrainAtTheStartOfTheNextFrameAndSparesTheRest) {
    const engine::Entity paper = World.CreateEntity(PaperTag{}, engine::WorldMatrix{});
    for (int i = 0; i < 500; ++i) {
        World.CreateEntity(SunaTag{}, engine::WorldMatrix{}, engine::Parent{paper});
    }
    for (int i = 0; i < 30; ++i) {
        World.CreateEntity(SunaTag{}, engine::WorldMatrix{});
    }
    const engine::Entity player = World.CreateEntity(SunaTag{}, PlayerTag{}, engine::WorldMatrix{});
    Step();
    // 500 parented grains + 30 loose ones + the player = 531.
    EXPECT_EQ(CountGrains(), 531); // recorded, not yet played back
    EXPECT_FALSE(Store().NeedInit());
    Step();
    EXPECT_EQ(CountGrains(), 1);
    EXPECT_TRUE(World.Exists(player));
    EXPECT_TRUE(World.Exists(paper));
    EXPECT_TRUE(World.Exists(Spawner));
    for (const engine::Entity sandTemplate : Templates) {
        EXPECT_TRUE(World.Exists(sandTemplate));
    }
}

TEST_F(InitStageSystemTest, TemplatesTakeTheStagesFirstFourColours) {
    DataAsset& stage = const_cast<DataAsset&>(Store().Data());
    // Five colours for four templates: the fifth, grey, has no material to go to, so only the
    // first four are compared.
    stage.Colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0.5f, 0.5f, 0.5f, 1}};
    Step();
    for (int colour = 0; colour < 4; ++colour) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(Materials[colour].Color, stage.Colors[static_cast<size_t>(colour)]);
        // The template must still point at its own material: the colour is written into it, not
        // into a replacement.
        EXPECT_EQ(World.GetSharedComponent<engine::RenderMesh>(Templates[colour]).Material,
                  &Materials[colour]);
    }
}

TEST_F(InitStageSystemTest, RebuildsOncePerRequestAndOtherwiseChangesNothing) {
    Store().SetNeedInit(true);
    Store().SetNeedInit(true); // asked twice before the update: one rebuild
    Step();
    Step();
    // The requested rebuild has been played back by now, so this grain and the colour below would
    // be lost only if the system rebuilt again unasked.
    World.CreateEntity(SunaTag{}, engine::WorldMatrix{});
    Materials[0].Color = glm::vec4(0.1f);
    Step();
    Step();
    EXPECT_EQ(CountGrains(), 1);
    EXPECT_EQ(Materials[0].Color, glm::vec4(0.1f));
}

} // namespace
