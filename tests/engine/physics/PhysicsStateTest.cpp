/*
 * Checks that a physics world can be saved to bytes and restored, and that bad bytes are refused.
 * Board drives a world with input worked out from the frame number, so two worlds given the same
 * frames get the same input. One test runs an original and its restored copy side by side and
 * compares them byte by byte after each step; the other feeds damaged states to a world and
 * watches its grain hash. Board's own entity counter and paper handle are not part of the saved
 * state and have to be carried over by hand.
 */
#include "engine/physics/GrainBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/granular/GrainSolver.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using engine::BodyDesc;
using engine::BodyPose;
using engine::Entity;
using engine::PhysicsWorld;

constexpr float DT = 1.0f / 60.0f;
constexpr Entity PAPER{1, 1};

// A paper that turns a little every frame, grains stuck to it, grains poured onto it.
class Board {
public:
    explicit Board(PhysicsWorld& physics)
        : _physics(&physics) {}

    // Must run before Frame on a new world, since it creates the paper that Frame moves. A
    // restored world already has the paper and its grains, so there the handle is set instead.
    void Build() {
        BodyDesc paper;
        paper.Owner = PAPER;
        paper.Shape = engine::Collider::MakeBox({2.0f, 0.1f, 2.0f},
                                                engine::ColliderFlags::RaiseCollisionEvents);
        paper.Pose = {{0, -0.1f, 0}};
        _paper = _physics->CreateBody(paper).Value();
        const engine::GrainBody grain = engine::MakeGrainBody();
        for (int i = 0; i < 40; ++i) {
            BodyDesc stuck;
            stuck.Owner = {_next++, 1};
            stuck.Shape = grain.Shape;
            // Two rows of twenty: i % 20 runs x from -0.5 to 0.45, and i / 20 puts z at 0 or 0.05.
            stuck.Pose = {{-0.5f + 0.05f * static_cast<float>(i % 20), 0.125f,
                           0.05f * static_cast<float>(i / 20)}};
            (void)_physics->CreateChildBody(stuck, PAPER, paper.Pose).Value();
        }
    }

    // Frame's input: the paper's pose (it turns for the first hundred frames) and a few new
    // grains.
    void Frame(int frame) {
        // Capped at frame 100, so the paper stops at 0.2 * 100 / 60, about 0.33 radians. Taking
        // the angle from the frame number, not adding to it, lets a restored board start at any
        // frame.
        const float t = static_cast<float>(std::min(frame, 100)) * DT;
        const BodyPose pose{{0, -0.1f, 0}, glm::angleAxis(0.2f * t, glm::vec3(1, 0, 0))};
        // The paper's own body and the grains stuck to it are moved by separate calls. Both need
        // the same pose before the step, or the grains would part from the sheet.
        _physics->SetStaticPose(_paper, pose);
        _physics->SetParentPose(PAPER, pose);
        const engine::GrainBody grain = engine::MakeGrainBody();
        // Four grains a frame in two pours: frames 0 to 79, and 160 to 199 onto the settled heap.
        // Saving at 60 falls in the first and at 170 in the second.
        const bool pouring = frame < 80 || (frame >= 160 && frame < 200);
        for (int i = 0; i < 4 && pouring; ++i) {
            BodyDesc desc;
            desc.Owner = {_next++, 1};
            desc.Shape = grain.Shape;
            desc.Mass = grain.Mass;
            desc.Damping = grain.Damping;
            desc.Motion = engine::BodyMotion::Dynamic;
            desc.Pose = {{-0.4f + 0.21f * static_cast<float>(i), 0.8f,
                          0.03f * static_cast<float>(frame % 7)}};
            (void)_physics->CreateBody(desc).Value();
        }
        _physics->Step(DT);
    }

    int32_t GetNext() const { return _next; }

    void SetNext(int32_t next) { _next = next; }

    engine::BodyHandle GetPaper() const { return _paper; }

    void SetPaper(engine::BodyHandle paper) { _paper = paper; }

private:
    PhysicsWorld* _physics;
    engine::BodyHandle _paper;
    // Index 1 belongs to PAPER, so grains start at 2. Two boards must agree on this number to give
    // new grains the same owners.
    int32_t _next = 2;
};

struct StepRecord {
    uint64_t Hash;
    std::vector<engine::CollisionEvent> Events;
    std::vector<engine::MovedBody> Moved;
};

// Copies the events and moved bodies out of the world, so a record stays valid on its own whatever
// the world does next.
StepRecord Record(const PhysicsWorld& physics) {
    const auto events = physics.GetCollisionEvents();
    const auto moved = physics.GetMovedBodies();
    return {physics.GetGrainSolver().HashState(),
            {events.begin(), events.end()},
            {moved.begin(), moved.end()}};
}

// Sizes are compared first, so memcmp cannot read past the shorter list. Comparing bytes is
// stricter than comparing floats: 0.0 and -0.0 differ, and so does the same content in another
// order.
bool SameBytes(const StepRecord& a, const StepRecord& b) {
    return a.Hash == b.Hash && a.Events.size() == b.Events.size()
           && a.Moved.size() == b.Moved.size()
           && std::memcmp(a.Events.data(), b.Events.data(),
                          a.Events.size() * sizeof(engine::CollisionEvent))
                  == 0
           && std::memcmp(a.Moved.data(), b.Moved.data(),
                          a.Moved.size() * sizeof(engine::MovedBody))
                  == 0;
}

// A world restored from a saved state goes on exactly as the one that saved it: the same grains
// bit for bit, the same events and moved bodies in the same order, step after step. Saved while
// the paper turns and grains fall, and again while a heap sleeps and new grains land on it.
TEST(PhysicsState, ARestoredWorldGoesOnExactlyAsTheSavedOne) {
    for (const int saveFrame : {60, 170}) {
        SCOPED_TRACE(saveFrame);
        PhysicsWorld original;
        Board board(original);
        board.Build();
        for (int frame = 0; frame < saveFrame; ++frame) {
            board.Frame(frame);
        }
        if (saveFrame > 100) {
            // Guards the premise of the later save: without a sleeping heap, the run would pass
            // without having tried the restoring of sleepers.
            ASSERT_GT(original.GetStats().SleepingBodies, 100) << "a heap asleep when saved";
        }
        std::vector<uint8_t> saved;
        original.SaveState(saved);

        PhysicsWorld restored;
        const engine::Result<void> made = restored.RestoreState(saved);
        ASSERT_TRUE(made) << made.Error().Message;
        EXPECT_EQ(restored.GetGrainSolver().HashState(), original.GetGrainSolver().HashState());
        Board again(restored);
        again.SetNext(board.GetNext());
        // The original's handle is used on the restored world as it is, so restoring has to keep
        // handles valid, not just the bodies behind them.
        again.SetPaper(board.GetPaper());
        for (int frame = saveFrame; frame < 260; ++frame) {
            board.Frame(frame);
            again.Frame(frame);
            // Stops at the first frame that differs, since later ones would differ as a
            // consequence and hide where it began.
            ASSERT_TRUE(SameBytes(Record(original), Record(restored))) << "frame " << frame;
        }
    }
}

TEST(PhysicsState, BytesThatAreNotAWholeSavedStateAreRefusedAndChangeNothing) {
    PhysicsWorld world;
    Board board(world);
    board.Build();
    for (int frame = 0; frame < 20; ++frame) {
        board.Frame(frame);
    }
    std::vector<uint8_t> saved;
    world.SaveState(saved);
    const uint64_t hash = world.GetGrainSolver().HashState();

    struct Bad {
        const char* Name;
        std::vector<uint8_t> Bytes;
        // A part of the expected error message, looked up with find, not the whole text.
        const char* Message;
    };

    std::vector<uint8_t> future = saved;
    // The expected message names version 99, so this byte is the one read as the version. A change
    // to the header's layout has to move this index too.
    future[4] = 99;
    std::vector<uint8_t> longer = saved;
    longer.push_back(0);
    const Bad bads[] = {
        {"Empty", {}, "not a saved physics world"},
        {"Truncated", std::vector<uint8_t>(saved.begin(), saved.begin() + saved.size() / 2),
         "cut short"},
        {"FutureVersion", future, "version 99 cannot be read"},
        {"TrailingBytes", longer, "cut short or with bytes after its end"},
    };
    // The same world is used for all cases, so a refused state that left something behind in the
    // grains would show up in the hash at once.
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.Name);
        const engine::Result<void> restored = world.RestoreState(bad.Bytes);
        ASSERT_FALSE(restored);
        EXPECT_NE(restored.Error().Message.find(bad.Message), std::string::npos)
            << restored.Error().Message;
        EXPECT_EQ(world.GetGrainSolver().HashState(), hash);
    }
}

} // namespace
