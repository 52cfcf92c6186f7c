/*
 * Checks the grid that finds points near a position against plain searches over random points.
 * Seeds are fixed, so a failure repeats. The first test compares what ForEachNear visits with a
 * search over all points; the second takes ForEachNear as the reference for CollectNear.
 */
#include "engine/physics/granular/GrainGrid.h"

#include "engine/core/Random.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using engine::granular::GrainGrid;

// Every point within reach of a query is visited once, in an order that depends only on what was
// built (a point far out of every cell's range included).
TEST(GrainGrid, VisitsEachPointInReachOnceInABuildsOwnOrder) {
    engine::RandomGenerator random(9);
    std::vector<glm::vec3> points;
    for (int i = 0; i < 3000; ++i) {
        points.emplace_back(random.Range(-1.0f, 1.0f), random.Range(0.0f, 0.5f),
                            random.Range(-1.0f, 1.0f));
    }
    // Beyond the range of a 32-bit integer, about 2.1e9, even before dividing by a cell size, so a
    // plain cast to an integer cell would overflow.
    points.emplace_back(3.0e9f, -3.0e9f, 0.0f);
    const float reach = 0.0625f;
    GrainGrid grid;
    grid.Build(points, reach);
    for (int q = 0; q < 200; ++q) {
        // Queries reach 0.1 past the cloud on each side, more than the reach of 0.0625, so some
        // have few or no points near.
        const glm::vec3 at(random.Range(-1.1f, 1.1f), random.Range(-0.1f, 0.6f),
                           random.Range(-1.1f, 1.1f));
        std::vector<int32_t> seen;
        grid.ForEachNear(at, [&](int32_t i, glm::vec3 p) {
            EXPECT_EQ(p, points[static_cast<size_t>(i)]);
            seen.push_back(i);
        });
        std::vector<int32_t> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, an index visited twice would sit next to itself.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "twice";
        for (size_t i = 0; i < points.size(); ++i) {
            // Only missing points are an error: the grid may also visit points farther away than
            // reach, and callers have to check the distance themselves.
            if (glm::distance(points[i], at) < reach) {
                EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), i)) << "missed " << i;
            }
        }
        // A second grid from the same points must repeat the order exactly, so the order may not
        // hang on addresses or leftovers of an earlier build.
        GrainGrid again;
        again.Build(points, reach);
        std::vector<int32_t> order;
        again.ForEachNear(at, [&](int32_t i, glm::vec3) { order.push_back(i); });
        EXPECT_EQ(order, seen);
    }
}

// CollectNear keeps exactly the points ForEachNear visits that lie closer than its reach, in the
// same order, and no more than its capacity: the first ones.
TEST(GrainGrid, CollectsThePointsInReachInVisitOrderUpToItsCapacity) {
    engine::RandomGenerator random(11);
    std::vector<glm::vec3> points;
    for (int i = 0; i < 3000; ++i) {
        points.emplace_back(random.Range(-0.5f, 0.5f), random.Range(0.0f, 0.25f),
                            random.Range(-0.5f, 0.5f));
    }
    const float built = 0.0625f;
    GrainGrid grid;
    grid.Build(points, built);
    // Collecting may use a shorter reach than the grid was built with, so the full reach and half
    // of it are tried.
    for (const float reach : {built, 0.5f * built}) {
        // About 12 points lie within the full reach inside the cloud (12000 per cubic unit), so 4
        // cuts the list short while 48 normally leaves room.
        for (const int capacity : {4, 48}) {
            for (int q = 0; q < 100; ++q) {
                const glm::vec3 at(random.Range(-0.6f, 0.6f), random.Range(-0.1f, 0.35f),
                                   random.Range(-0.6f, 0.6f));
                std::vector<int32_t> expected;
                grid.ForEachNear(at, [&](int32_t i, glm::vec3 p) {
                    const glm::vec3 d = at - p;
                    if (glm::dot(d, d) < reach * reach
                        && expected.size() < static_cast<size_t>(capacity)) {
                        expected.push_back(i);
                    }
                });
                std::vector<uint32_t> out(static_cast<size_t>(capacity) + 1);
                const int found = grid.CollectNear(at, reach, out.data(), capacity);
                std::vector<int32_t> collected;
                for (int n = 0; n < found; ++n) {
                    // What CollectNear writes are places in the grid's own storage, not indices
                    // into points; Entry turns a place into the index, and Point gives its
                    // position.
                    const uint32_t where = out[static_cast<size_t>(n)];
                    EXPECT_EQ(grid.Point(where), points[static_cast<size_t>(grid.Entry(where))]);
                    collected.push_back(grid.Entry(where));
                }
                EXPECT_EQ(collected, expected) << "reach " << reach << ", capacity " << capacity;
            }
        }
    }
}

} // namespace
