/*
 * Exercises the store that holds the play state: stage index, end flag, rebuild request, pouring,
 * colour, undo and saving. MakeStore builds a store over empty stages and subscribes to its two
 * notifications, which go into the NeedInitSeen and EndSeen journals. Tests then call the store as
 * buttons would and compare both the state and the journals. It has to be called before Store is
 * used, since the pointer is null until then.
 */
#include "game/state/DataInstance.h"

#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

using namespace game;

namespace {

// A store over a given number of empty stages, with a journal of every notification.
class DataInstanceTest : public testing::Test {
protected:
    // A second call makes a new store but adds its stages to those already there: three calls with
    // 3 leave 9 stages in the list.
    void MakeStore(int stageCount) {
        for (int i = 0; i < stageCount; ++i) {
            // The deque keeps earlier elements in place as it grows, so the pointers in the stage
            // list stay valid.
            _stages.Stages.push_back(&_stageData.emplace_back());
        }
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("game");
        _store = &scene.CreateObject("state").AddComponent<DataInstance>();
        _store->Stages = &_stages;
        // The subscription is kept in a member so that it lasts for the whole test.
        _subscriptions.push_back(
            _store->OnInitAsObservable().Subscribe([this](bool v) { NeedInitSeen.push_back(v); }));
        _subscriptions.push_back(
            _store->OnChangeEndAsObservable().Subscribe([this](bool v) { EndSeen.push_back(v); }));
        // Subscribing delivers the current value at once; clearing drops it, so the journals hold
        // only what happens after setup.
        NeedInitSeen.clear();
        EndSeen.clear();
    }

    DataInstance& Store() { return *_store; }

    std::vector<bool> NeedInitSeen;
    std::vector<bool> EndSeen;

private:
    std::deque<DataAsset> _stageData;
    StagesAsset _stages;
    DataInstance* _store = nullptr;
    std::vector<engine::SubscriptionPtr<bool>> _subscriptions;

    engine::ProcessStateGuard _processState;
};

TEST_F(DataInstanceTest, NextStageWrapsAfterTheLastOfThree) {
    MakeStore(3);
    std::vector<int> visited;
    for (int i = 0; i < 4; ++i) {
        Store().OnNextStage();
        visited.push_back(Store().GetStageIndex());
    }
    // Starting at 0, the steps go 1, 2, back to 0, then 1.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(DataInstanceTest, NextStageWithOneStageStillResetsAndRebuilds) {
    MakeStore(1);
    // NeedInit starts as true and only a change is notified, so it is lowered first to let the new
    // request be heard.
    Store().SetNeedInit(false);
    Store().OnToggleEnd();
    Store().EndInterp = 0.7f;
    // Forgets the false and true that the preparation itself caused.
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
    // The callback writes into seen, which is declared first and so outlives the subscription.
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

// [Undo]

TEST_F(DataInstanceTest, UndoTakesBackTheLastTwentyStrokesNewestFirstAndNoMore) {
    MakeStore(1);
    // One stroke more than the history holds: noting 21 pushes out stroke 1. The 25 presses then
    // find only 20 to take back, and the last five do nothing.
    for (int stroke = 1; stroke <= 21; ++stroke) {
        Store().NoteStroke(stroke);
    }
    for (int press = 0; press < 25; ++press) {
        Store().OnUndo();
    }
    std::vector<int32_t> expected;
    for (int stroke = 21; stroke >= 2; --stroke) {
        expected.push_back(stroke);
    }
    EXPECT_EQ(Store().TakeUndoneStrokes(), expected);
    EXPECT_FALSE(Store().CanUndo());
    // Taking the list empties it, so a stroke is handed over only once.
    EXPECT_TRUE(Store().TakeUndoneStrokes().empty());
}

TEST_F(DataInstanceTest, NothingIsTakenBackOnceTheStageHasEndedOrAfterANewStage) {
    MakeStore(2);
    Store().NoteStroke(1);
    Store().NoteStroke(2);
    Store().OnToggleEnd();
    // Refused because the stage has ended, although two strokes are noted.
    Store().OnUndo();
    EXPECT_TRUE(Store().TakeUndoneStrokes().empty());
    // Moving on clears the end flag as well as the history, so the next undo finds nothing because
    // no stroke is left, not because the stage has ended.
    Store().OnNextStage();
    EXPECT_FALSE(Store().CanUndo());
    Store().OnUndo();
    EXPECT_TRUE(Store().TakeUndoneStrokes().empty());
}

TEST_F(DataInstanceTest, ARestoredPlayStateLiftsTheFingerAndRefusesAStageOutOfRange) {
    MakeStore(3);
    Store().StartAtStage(2);
    Store().ColorIndex = 3;
    Store().NoteStroke(7);
    // Saved in the middle of a pour, to show that the restored state does not go on pouring.
    Store().Emit = true;
    std::vector<uint8_t> saved;
    engine::StateWriter writer(saved);
    Store().SaveState(writer);

    // A new store with emptied journals, so what is checked below can come only from the restore.
    MakeStore(3);
    engine::StateReader reader(saved);
    ASSERT_TRUE(Store().RestoreState(reader));
    EXPECT_EQ(Store().GetStageIndex(), 2);
    EXPECT_EQ(Store().ColorIndex, 3);
    EXPECT_FALSE(Store().Emit);
    EXPECT_TRUE(Store().CanUndo());
    // The stage's own showing (the colour buttons) is told of the rebuild.
    EXPECT_NE(std::find(NeedInitSeen.begin(), NeedInitSeen.end(), true), NeedInitSeen.end());

    // A board of a stage this game does not have (the index comes first).
    const int32_t missing = 99;
    // Overwrites just the leading index with 99 and leaves the other saved bytes as they were.
    std::memcpy(saved.data(), &missing, sizeof(missing));
    MakeStore(3);
    engine::StateReader again(saved);
    const engine::Result<void> refused = Store().RestoreState(again);
    // The error may be read only when the result is a failure, so the test stops here otherwise.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Message, fmt::format("saved stage 99 is not one of the {} stages",
                                                   Store().Stages->Stages.size()));
    // The refused restore leaves the new store at its first stage.
    EXPECT_EQ(Store().GetStageIndex(), 0);
}

} // namespace
