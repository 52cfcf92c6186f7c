/*
 * Drives a TouchArea with made-up pointer events and checks what it writes to the DataInstance:
 * whether grains flow, where they pour and how far the finger moved. The board ray is replaced by
 * a callback returning `Board`, so a test moves or removes the hit point between events. One
 * finger owns the area from its down to its up, and events from other fingers in between change
 * nothing.
 */
#include "game/interaction/TouchArea.h"

#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "game/state/DataInstance.h"

#include <gtest/gtest.h>

using namespace game;

namespace {

// A touch area whose ray hits the board wherever `Board` says, over a store with one stage.
class TouchAreaTest : public testing::Test {
protected:
    void SetUp() override {
        _stages.Stages.push_back(&_stage);
        engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("game");
        _store = &scene.CreateObject("state").AddComponent<DataInstance>();
        _store->Stages = &_stages;
        // The callback reads `Board` through `this` on each call, so a change made in mid-stroke
        // applies to the next event.
        _area = &scene.CreateObject("touch").AddComponent<TouchArea>(
            [this]() -> std::optional<glm::vec3> { return Board; });
    }

    // The screen position is fixed because the hit comes from `Board`; tests vary just the finger
    // id and the drag delta.
    static engine::PointerEventData Pointer(int id, glm::vec2 delta = {}) {
        return {id, {100.0f, 200.0f}, delta};
    }

    std::optional<glm::vec3> Board = glm::vec3(1.0f, 0.0f, 2.0f);

    DataInstance& Store() { return *_store; }

    TouchArea& Area() { return *_area; }

private:
    DataAsset _stage;
    StagesAsset _stages;
    DataInstance* _store = nullptr;
    TouchArea* _area = nullptr;

    // Last member, so it is destroyed before `_stages` and `Board`, which the store and the ray
    // callback refer to.
    engine::ProcessStateGuard _processState;
};

TEST_F(TouchAreaTest, DownOnTheBoardStartsAStrokeThreeUnitsAbove) {
    Area().OnPointerDown(Pointer(0));
    EXPECT_TRUE(Store().Emit);
    EXPECT_TRUE(Store().EmmitPointInit);
    EXPECT_EQ(Store().EmmitPoint, glm::vec3(1.0f, 3.0f, 2.0f));
}

TEST_F(TouchAreaTest, DragDeltasAreClampedWhetherOrNotTheRayHits) {
    struct Case {
        const char* Name;
        glm::vec2 Delta;
        glm::vec2 Stored;
    };

    // Each axis is limited to -1..1 on its own: (-3, 9) becomes (-1, 1), while (25, -0.4) keeps
    // its y.
    const Case cases[] = {
        {"LargeRight", {25.0f, -0.4f}, {1.0f, -0.4f}},
        {"LargeLeft", {-5.2f, 0.3f}, {-1.0f, 0.3f}},
        {"Inside", {0.5f, -0.5f}, {0.5f, -0.5f}},
        {"BothOut", {-3.0f, 9.0f}, {-1.0f, 1.0f}},
    };
    Area().OnPointerDown(Pointer(0));
    // From here the ray misses, so the drags update the movement but cannot move the pour point.
    Board.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Area().OnDrag(Pointer(0, c.Delta));
        EXPECT_EQ(Store().MoveX, c.Stored.x);
        EXPECT_EQ(Store().MoveY, c.Stored.y);
        EXPECT_EQ(Store().EmmitPoint, glm::vec3(1.0f, 3.0f, 2.0f)); // stays at the last hit
    }
}

TEST_F(TouchAreaTest, SecondFingerChangesNothingAndFirstFingerUpStopsTheFlow) {
    Area().OnPointerDown(Pointer(0));
    // Moved so that the second finger, if it were accepted, would shift the pour point to (5, 3,
    // 5).
    Board = glm::vec3(5.0f, 0.0f, 5.0f);
    Area().OnPointerDown(Pointer(1));
    Area().OnDrag(Pointer(1, {0.5f, 0.5f}));
    EXPECT_EQ(Store().EmmitPoint, glm::vec3(1.0f, 3.0f, 2.0f));
    EXPECT_EQ(Store().MoveX, 0.0f);
    // Lifting a finger that does not own the area must not stop the owner's flow.
    Area().OnPointerUp(Pointer(1));
    EXPECT_TRUE(Store().Emit);

    Area().OnPointerUp(Pointer(0));
    EXPECT_FALSE(Store().Emit);
    // The area is free again: the second finger could take it now.
    Area().OnPointerDown(Pointer(1));
    EXPECT_EQ(Store().EmmitPoint, glm::vec3(5.0f, 3.0f, 5.0f));
}

TEST_F(TouchAreaTest, DownOffTheBoardRegistersWithoutAStrokeThenDragContinuesThePath) {
    Board.reset();
    Area().OnPointerDown(Pointer(0));
    EXPECT_FALSE(Store().Emit);
    EXPECT_FALSE(Store().EmmitPointInit);

    Board = glm::vec3(2.0f, 0.0f, 0.0f);
    Area().OnDrag(Pointer(0, {0.1f, 0.0f}));
    // The down claimed the finger even though it missed, so a later drag onto the board starts the
    // flow. EmmitPointInit stays false, because a drag that reaches the board does not set it as a
    // down on the board does.
    EXPECT_TRUE(Store().Emit);
    EXPECT_EQ(Store().EmmitPoint, glm::vec3(2.0f, 3.0f, 0.0f));
    EXPECT_FALSE(Store().EmmitPointInit);
}

TEST_F(TouchAreaTest, UpZeroesTheDragButKeepsThePourPoint) {
    Area().OnPointerDown(Pointer(0));
    Area().OnDrag(Pointer(0, {0.5f, -0.25f}));
    Area().OnPointerUp(Pointer(0));
    EXPECT_EQ(Store().MoveX, 0.0f);
    EXPECT_EQ(Store().MoveY, 0.0f);
    EXPECT_FALSE(Store().Emit);
    EXPECT_TRUE(Store().EmmitPointInit); // for the emission system to consume
    EXPECT_EQ(Store().EmmitPoint, glm::vec3(1.0f, 3.0f, 2.0f));
}

} // namespace
