#pragma once

#include "engine/ecs/World.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "game/state/DataInstance.h"

#include <gtest/gtest.h>

#include <deque>

namespace testing_support {

/// An entity world beside a game scene whose store plays one stage of the given size.
class SimulationFixture : public testing::Test {
protected:
    void SetUp() override { UseStage(400, 550); }

    void UseStage(int width, int height) {
        game::DataAsset& stage = _stageData.emplace_back();
        stage.Width = width;
        stage.Height = height;
        stage.Data.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        _stages.Stages = {&stage};
        if (_store == nullptr) {
            engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("game");
            _store = &scene.CreateObject("state").AddComponent<game::DataInstance>();
            _store->Stages = &_stages;
        }
    }

    /// Runs one frame of the world's groups with this delta time.
    void Step(float dt = 1.0f / 60.0f) {
        World.SetDeltaTime(dt);
        World.Update();
    }

    game::DataInstance& Store() { return *_store; }

    engine::World World;

private:
    std::deque<game::DataAsset> _stageData;
    game::StagesAsset _stages;
    game::DataInstance* _store = nullptr;

    engine::ProcessStateGuard _processState;
};

} // namespace testing_support
