#include "game/state/DataInstance.h"

#include "engine/scene/SceneRegistry.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// A store over a given number of empty stages, with a journal of every notification.
class DataInstanceTest : public testing::Test {
protected:
    void MakeStore(int stageCount) {
        for (int i = 0; i < stageCount; ++i) {
            _stages.Stages.push_back(&_stageData.emplace_back());
        }
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("game");
        _store = &scene.CreateObject("state").AddComponent<DataInstance>();
        _store->Stages = &_stages;
        _subscriptions.push_back(
            _store->OnInitAsObservable().Subscribe([this](bool v) { NeedInitSeen.push_back(v); }));
        _subscriptions.push_back(
            _store->OnChangeEndAsObservable().Subscribe([this](bool v) { EndSeen.push_back(v); }));
        NeedInitSeen.clear();
        EndSeen.clear();
    }

    void TearDown() override { engine::SceneRegistry::Get().CloseAll(); }

    DataInstance& Store() { return *_store; }

    std::vector<bool> NeedInitSeen;
    std::vector<bool> EndSeen;

private:
    std::deque<DataAsset> _stageData;
    StagesAsset _stages;
    DataInstance* _store = nullptr;
    std::vector<engine::SubscriptionPtr<bool>> _subscriptions;
};

TEST_F(DataInstanceTest, NextStageWrapsAfterTheLastOfThree) {
    MakeStore(3);
    std::vector<int> visited;
    for (int i = 0; i < 4; ++i) {
        Store().OnNextStage();
        visited.push_back(Store().GetStageIndex());
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(DataInstanceTest, NextStageWithOneStageStillResetsAndRebuilds) {
    MakeStore(1);
    Store().SetNeedInit(false);
    Store().OnToggleEnd();
    Store().EndInterp = 0.7f;
    NeedInitSeen.clear();
    EndSeen.clear();

    Store().OnNextStage();
    EXPECT_EQ(Store().GetStageIndex(), 0);
    EXPECT_FALSE(Store().End());
    EXPECT_EQ(Store().EndInterp, 0.0f);
    EXPECT_EQ(EndSeen, std::vector<bool>{false});
    EXPECT_EQ(NeedInitSeen, std::vector<bool>{true});
}

TEST_F(DataInstanceTest, NextStageNotifiesOnlyWhatChanges) {
    MakeStore(2);
    // NeedInit is still true (no rebuild yet) and End is false: nobody hears anything.
    Store().OnNextStage();
    EXPECT_TRUE(NeedInitSeen.empty());
    EXPECT_TRUE(EndSeen.empty());
    EXPECT_TRUE(Store().NeedInit());
}

TEST_F(DataInstanceTest, ToggleEndTwiceNotifiesTrueThenFalse) {
    MakeStore(1);
    Store().OnToggleEnd();
    Store().OnToggleEnd();
    EXPECT_EQ(EndSeen, (std::vector<bool>{true, false}));
}

TEST_F(DataInstanceTest, NewSubscriberGetsTheCurrentValueAtOnce) {
    MakeStore(1);
    std::vector<bool> seen;
    auto subscription = Store().OnInitAsObservable().Subscribe([&](bool v) { seen.push_back(v); });
    EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST_F(DataInstanceTest, EmitTogglesAndColorIsTakenAsGiven) {
    MakeStore(1);
    Store().OnToggleEmit();
    EXPECT_TRUE(Store().Emit);
    Store().OnToggleEmit();
    EXPECT_FALSE(Store().Emit);
    Store().SetColor(3);
    EXPECT_EQ(Store().ColorIndex, 3);
}

TEST(DataAsset, NewStageIsEmptyWithFourWhiteColours) {
    const DataAsset stage;
    EXPECT_EQ(stage.Width, 0);
    EXPECT_EQ(stage.Height, 0);
    EXPECT_TRUE(stage.Data.empty());
    EXPECT_EQ(stage.Colors, std::vector<glm::vec4>(4, glm::vec4(1.0f)));
}

} // namespace
