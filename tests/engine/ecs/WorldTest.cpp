/*
 * Pins down what a World promises about entities and the data stored with them: handles,
 * components, tags, buffers, shared values, watches and change versions. The tests make structural
 * changes directly on the main thread and then read back through the entity handle. Adding or
 * removing a component moves an entity to another archetype, so many of them check that values
 * survive the move and that neighbours keep theirs. Buffers are fetched again by entity after such
 * changes. Meshes and materials belong to the tests; the shared component holds only pointers to
 * them.
 */
#include "engine/ecs/World.h"

#include "engine/ecs/EntityMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/ecs/TestComponents.h"

namespace {

using engine::Entity;
using engine::World;
using namespace testing_support;

TEST(World, DestroyedEntityIsStaleForGoodEvenWhenItsSlotIsReused) {
    World world;
    const Entity first = world.CreateEntity(Health{1});
    // Destroy reports whether it removed something: true here, and false for the second attempt on
    // the same handle below.
    ASSERT_TRUE(world.Destroy(first));
    const Entity second = world.CreateEntity(Health{2});

    EXPECT_EQ(second.Index, first.Index); // the slot is reused ...
    EXPECT_NE(second, first);             // ... under another version
    EXPECT_FALSE(world.Exists(first));
    EXPECT_EQ(world.TryGet<Health>(first), nullptr);
    EXPECT_FALSE(world.Has<Health>(first));
    // A lookup reaches components by another route than the World's own calls, so it has to
    // compare the version as well and not only the index.
    EXPECT_FALSE(world.GetLookup<const Health>().Has(first));
    EXPECT_FALSE(world.Destroy(first));
    // The refused second Destroy must not have touched the slot's new owner.
    EXPECT_EQ(world.Get<Health>(second).Value, 2);
}

TEST(World, NullAndPlaceholderHandlesNameNoEntity) {
    World world;
    // A live entity gives a handle with a wrong version or index something to hit by mistake; in
    // an empty world the checks would prove little.
    world.CreateEntity();
    EXPECT_FALSE(world.Exists(Entity{}));
    EXPECT_FALSE(world.Exists(Entity{-1, -1}));
    EXPECT_EQ(world.GetLookup<const Health>().TryGet(Entity{}), nullptr);
}

TEST(World, ComponentsKeepTheirValuesWhenTheEntityChangesShape) {
    World world;
    std::vector<Entity> entities;
    for (int i = 0; i < 100; ++i) {
        // Both components carry the entity's own number, so a row mixed up with another during a
        // move shows up as a wrong value.
        entities.push_back(world.CreateEntity(Position{float(i), 0, 0}, Health{i}));
    }
    // Every other entity gains, then loses components: each move takes its row out of a chunk
    // and fills the hole with another entity, which must keep its own values.
    for (size_t i = 0; i < entities.size(); i += 2) {
        world.AddComponent(entities[i], Velocity{1, 2, 3});
        world.AddComponent<GrainTag>(entities[i]);
    }
    // Three groups result: multiples of 4 gain two components and lose Health, the other even ones
    // only gain, and odd ones are never changed themselves. The odd ones can still be shifted
    // within their chunk to fill a hole.
    for (size_t i = 0; i < entities.size(); i += 4) {
        world.RemoveComponent<Health>(entities[i]);
    }
    for (size_t i = 0; i < entities.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(world.Get<const Position>(entities[i]).X, float(i));
        EXPECT_EQ(world.Has<Health>(entities[i]), i % 4 != 0);
        EXPECT_EQ(world.Has<Velocity>(entities[i]), i % 2 == 0);
        // Get is called only where Health remains, as multiples of 4 have lost it.
        if (i % 4 != 0) {
            EXPECT_EQ(world.Get<const Health>(entities[i]).Value, int(i));
        }
    }
}

TEST(World, AddingAPresentComponentSetsItsValue) {
    World world;
    const Entity entity = world.CreateEntity(Health{1});
    world.AddComponent(entity, Health{5});
    EXPECT_EQ(world.Get<const Health>(entity).Value, 5);
    EXPECT_EQ(world.GetArchetypeCount(), 2); // the empty archetype and {Health}: no move
}

TEST(World, TagsTakeNoSpaceInTheChunk) {
    World world;
    const Entity plain = world.CreateEntity(Position{});
    const Entity tagged = world.CreateEntity(Position{}, GrainTag{}, PlayerTag{});
    // Equal byte counts mean that a tag adds no column; its presence belongs to the archetype,
    // which is why Has can still tell the two entities apart.
    EXPECT_EQ(world.GetEntityMemory(tagged).ComponentBytes,
              world.GetEntityMemory(plain).ComponentBytes);
    EXPECT_TRUE(world.Has<GrainTag>(tagged));
    EXPECT_FALSE(world.Has<GrainTag>(plain));
}

TEST(World, InstantiateCopiesEverythingButTheTemplateMark) {
    World world;
    Mesh mesh;
    Material material;
    const Entity source =
        world.CreateEntity(Position{1, 2, 3}, Health{7}, GrainTag{}, engine::TemplateMark{},
                           MeshAndMaterial{&mesh, &material});
    // Without the mark the copy is an ordinary entity that default selections find, while the
    // source stays a template.
    const Entity copy = world.Instantiate(source);

    ASSERT_TRUE(world.Exists(copy));
    EXPECT_FALSE(world.Has<engine::TemplateMark>(copy));
    EXPECT_TRUE(world.Has<engine::TemplateMark>(source));
    EXPECT_TRUE(world.Has<GrainTag>(copy));
    EXPECT_EQ(world.Get<const Position>(copy).Z, 3.0f);
    EXPECT_EQ(world.Get<const Health>(copy).Value, 7);
    // Comparing addresses shows that the copy refers to the same Material object; only the pointer
    // in the shared component was copied.
    EXPECT_EQ(world.GetSharedComponent<MeshAndMaterial>(copy).MaterialUsed, &material);

    world.Get<Health>(copy).Value = 9; // a copy, not a view
    EXPECT_EQ(world.Get<const Health>(source).Value, 7);
}

TEST(World, InstantiatingAStaleEntityGivesNull) {
    World world;
    const Entity source = world.CreateEntity(Health{1});
    world.Destroy(source);
    EXPECT_TRUE(world.Instantiate(source).IsNull());
    // No half-made entity may remain after the refusal, so the count is checked along with the
    // null handle.
    EXPECT_EQ(world.GetEntityCount(), 0);
}

// [Dynamic buffers]

TEST(DynamicBuffer, GrowsPastItsInlineCapacityAndKeepsOrder) {
    World world;
    const Entity entity = world.CreateEntity(Health{});
    auto buffer = world.AddBuffer<Waypoint>(entity);
    for (int i = 0; i < 20; ++i) {
        buffer.Add({i, {}});
        // After the eighth element the contents are still stored inline; by the twentieth they
        // must have moved to the heap.
        if (i == 7) {
            EXPECT_FALSE(buffer.IsOnHeap());
        }
    }
    EXPECT_TRUE(buffer.IsOnHeap());

    // The heap block moves with the entity, and survives other entities leaving the chunk.
    const Entity neighbour = world.CreateEntity(Health{});
    world.AddBuffer<Waypoint>(neighbour).Add({99, {}});
    // The tag moves the entity to another archetype, and its heap block has to go along.
    // Destroying the neighbour afterwards empties a row in the chunk layout the entity has just
    // left.
    world.AddComponent<GrainTag>(entity);
    world.Destroy(neighbour);

    // Fetched anew because the entity has moved since the first buffer object was obtained.
    const auto moved = world.GetBuffer<const Waypoint>(entity);
    ASSERT_EQ(moved.Size(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(moved[i].Id, i);
    }
}

TEST(DynamicBuffer, InstantiateMakesADeepCopy) {
    struct Case {
        const char* Name;
        int Elements;
    };

    // The three sizes cover the storage states: nothing to copy, elements lying inside the chunk,
    // and elements in a heap block, where copying only the pointer would leave two owners.
    const Case cases[] = {{"Empty", 0}, {"Inline", 8}, {"OnHeap", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        World world;
        const Entity source = world.CreateEntity(engine::TemplateMark{});
        auto buffer = world.AddBuffer<Waypoint>(source);
        for (int i = 0; i < c.Elements; ++i) {
            buffer.Add({i, {}});
        }
        const Entity copy = world.Instantiate(source);
        auto copied = world.GetBuffer<Waypoint>(copy);
        ASSERT_EQ(copied.Size(), c.Elements);
        // Both kinds of change are tried on the copy: growing it, then editing in place. With
        // shared storage the original would show a different size or ids raised by 1000.
        copied.Add({-1, {}});
        for (auto& element : copied) {
            element.Id += 1000;
        }
        const auto original = world.GetBuffer<const Waypoint>(source);
        ASSERT_EQ(original.Size(), c.Elements);
        for (int i = 0; i < c.Elements; ++i) {
            EXPECT_EQ(original[i].Id, i);
        }
        world.Destroy(copy); // frees its own heap block only (the sanitizer build checks)
    }
}

TEST(DynamicBuffer, RemoveAtKeepsTheOrderOfTheRest) {
    World world;
    const Entity entity = world.CreateEntity();
    auto buffer = world.AddBuffer<Waypoint>(entity);
    for (int i = 0; i < 12; ++i) {
        buffer.Add({i, {}});
    }
    buffer.RemoveAt(0);
    // After the first removal 11 elements are left, ids 1 to 11, so index 10 is now the last one,
    // id 11. The two calls thus cover the front, where the rest must shift down, and the back,
    // where nothing follows.
    buffer.RemoveAt(10);
    std::vector<int> ids;
    for (const Waypoint& w : world.GetBuffer<const Waypoint>(entity)) {
        ids.push_back(w.Id);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// [Shared components]

class SharedComponents : public testing::Test {
protected:
    World world;
    // Entities store the addresses of these members, so two values differ when a pointer differs,
    // not when the contents do.
    Mesh grainMesh{8};
    Material red{{1, 0, 0, 1}};
    Material blue{{0, 0, 1, 1}};
};

TEST_F(SharedComponents, EntitiesSharingAValueSitTogether) {
    std::vector<Entity> reds;
    std::vector<Entity> blues;
    // Red and blue are created in turn, so the grouping found below cannot be a by-product of
    // creation order.
    for (int i = 0; i < 10; ++i) {
        reds.push_back(world.CreateEntity(Position{}, MeshAndMaterial{&grainMesh, &red}));
        blues.push_back(world.CreateEntity(Position{}, MeshAndMaterial{&grainMesh, &blue}));
    }
    std::vector<std::pair<const Material*, int>> chunks;
    world.Select<const Position, const MeshAndMaterial>().ForEachChunk(
        [&chunks](engine::ChunkView& chunk, int) {
            chunks.emplace_back(chunk.GetShared<MeshAndMaterial>().MaterialUsed, chunk.Count());
        });
    // One chunk for each value, each with 10 entities. A chunk has a single shared value for all
    // its rows, so mixing the two would make GetShared wrong for some of them.
    EXPECT_EQ(chunks, (std::vector<std::pair<const Material*, int>>{{&red, 10}, {&blue, 10}}));
}

TEST_F(SharedComponents, OneMaterialChangeIsSeenByAllThatShareIt) {
    const Entity templateEntity =
        world.CreateEntity(engine::TemplateMark{}, MeshAndMaterial{&grainMesh, &red});
    std::vector<Entity> grains;
    for (int i = 0; i < 5; ++i) {
        grains.push_back(world.Instantiate(templateEntity));
    }
    // The write goes through the pointer into the test's own Material and leaves the component
    // value alone, so no entity moves to another chunk.
    world.GetSharedComponent<MeshAndMaterial>(templateEntity).MaterialUsed->MainColor = {0, 1, 0,
                                                                                         1};
    for (const Entity grain : grains) {
        // Element 1 is the green channel, which was 0 in the red material, so a grain with its own
        // copy would still read 0.
        EXPECT_EQ(world.GetSharedComponent<MeshAndMaterial>(grain).MaterialUsed->MainColor[1],
                  1.0f);
    }
}

TEST_F(SharedComponents, SettingAnotherValueMovesOnlyThatEntity) {
    const Entity a = world.CreateEntity(Health{1}, MeshAndMaterial{&grainMesh, &red});
    const Entity b = world.CreateEntity(Health{2}, MeshAndMaterial{&grainMesh, &red});
    // A chunk holds one shared value, so b has to move to another chunk, and its Health must move
    // with it.
    world.SetComponent(b, MeshAndMaterial{&grainMesh, &blue});

    EXPECT_EQ(world.GetSharedComponent<MeshAndMaterial>(a).MaterialUsed, &red);
    EXPECT_EQ(world.GetSharedComponent<MeshAndMaterial>(b).MaterialUsed, &blue);
    EXPECT_EQ(world.Get<const Health>(b).Value, 2);
    // Neither entity may be lost or counted twice after the move.
    EXPECT_EQ(world.Select<const Health>().Count(), 2);
}

// [Watches]

TEST(ComponentWatch, ReportsEveryGainAndLossInOrder) {
    World world;
    const Entity before = world.CreateEntity(Velocity{});
    // Watching begins with a gain for entities that already have the component, which is why
    // `before` heads the expected list although it was created earlier.
    const engine::WatchId watch = world.WatchComponent<Velocity>();
    const Entity plain = world.CreateEntity(Position{});
    world.AddComponent(plain, Velocity{});
    world.AddComponent<GrainTag>(plain); // still has Velocity: no event
    world.RemoveComponent<Velocity>(before);
    // Instantiate and Destroy count as a gain and a loss just as AddComponent and RemoveComponent
    // do, so a listener need not treat them separately.
    const Entity copy = world.Instantiate(plain);
    world.Destroy(plain);

    const std::vector<engine::ComponentEvent> expected = {
        {before, true}, {plain, true}, {before, false}, {copy, true}, {plain, false}};
    const auto events = world.GetWatchEvents(watch);
    // Stops the test on a size mismatch, since the loop below indexes both lists.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].Target, expected[i].Target);
        EXPECT_EQ(events[i].Added, expected[i].Added);
    }
    world.ClearWatchEvents(watch);
    EXPECT_TRUE(world.GetWatchEvents(watch).empty());
}

// [Change versions]

TEST(ChangeVersions, OnlyWrittenColumnsCountAsChanged) {
    World world;
    const Entity entity = world.CreateEntity(Position{}, Velocity{});
    // The first advance puts `since` after the writes made at creation, and the second puts the
    // accesses below after `since`. Without the second, a write could carry the same version as
    // `since` and not count as later.
    world.AdvanceChangeVersion();
    const uint32_t since = world.GetChangeVersion();
    world.AdvanceChangeVersion();
    (void)world.TryGet<const Position>(entity);
    // Asking for a mutable reference is what marks the column as written; the const TryGet above
    // must not.
    world.Get<Velocity>(entity).X = 1;

    // Both flags start at the opposite of what is expected, so the test fails if no chunk is
    // visited.
    bool positionChanged = true;
    bool velocityChanged = false;
    world.Select<const Position, const Velocity>().ForEachChunk([&](engine::ChunkView& chunk, int) {
        positionChanged = chunk.DidChange<Position>(since);
        velocityChanged = chunk.DidChange<Velocity>(since);
    });
    EXPECT_FALSE(positionChanged);
    EXPECT_TRUE(velocityChanged);
}

} // namespace
