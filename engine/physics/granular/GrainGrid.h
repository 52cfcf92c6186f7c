#pragma once

#include <glm/vec3.hpp>
#include <glm/vector_relational.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace engine::granular {

/// A uniform grid of points hashed into a table and sorted into buckets by a counting sort: the
/// points of one bucket lie together, in the order they were given, so every query visits them in
/// the same order whatever thread asks. Cells are twice as wide as the longest distance a query
/// looks, so that the 2 x 2 x 2 cells on the side of a query's point hold all it can reach: eight
/// lookups in the table instead of twenty-seven, each a likely cache miss, for a few more points
/// to look at, which lie together in memory.
///
/// Threading contract: Build from one thread (it runs part of its work on the job system's threads,
/// in an order that does not depend on them); queries from any number of threads once it is built.
class GrainGrid {
public:
    /// Sorts points into the grid for queries that look at most reach units from their point
    /// (positive). Entry i of the grid is points[i].
    void Build(std::span<const glm::vec3> points, float reach);

    /// Empties the grid (queries find nothing).
    void Clear();

    bool IsEmpty() const { return _entries.empty(); }

    /// Calls visit(index, point) for every point within reach of p, and some beyond, in a fixed
    /// order: the cells by z, y, x, then points in the order Build was given them.
    template <class Visit>
    void ForEachNear(glm::vec3 p, Visit&& visit) const {
        // Far from every point (a grain high above a heap), no lookup in the table is needed.
        if (_entries.empty() || glm::any(glm::lessThan(p, _low))
            || glm::any(glm::greaterThan(p, _high))) {
            return;
        }
        // Cells are twice the reach: the 2 x 2 x 2 on p's side of its cell hold all in reach.
        const glm::ivec3 low = CellOf(p - glm::vec3(_halfCell));
        uint32_t hx[2];
        uint32_t hy[2];
        uint32_t hz[2];
        for (int d = 0; d < 2; ++d) {
            hx[d] = static_cast<uint32_t>(low.x + d) * PRIME_X;
            hy[d] = static_cast<uint32_t>(low.y + d) * PRIME_Y;
            hz[d] = static_cast<uint32_t>(low.z + d) * PRIME_Z;
        }
        for (int dz = 0; dz < 2; ++dz) {
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const uint32_t bucket = (hx[dx] ^ hy[dy] ^ hz[dz]) & _mask;
                    const uint32_t end = _start[bucket + 1];
                    uint32_t e = _start[bucket];
                    if (e == end) {
                        continue;
                    }
                    // Another cell may share the bucket: its points are another query's.
                    const uint64_t key = KeyOf(low + glm::ivec3(dx, dy, dz));
                    for (; e < end; ++e) {
                        if (_keys[e] == key) {
                            visit(_entries[e], _points[e]);
                        }
                    }
                }
            }
        }
    }

private:
    static constexpr uint32_t PRIME_X = 73856093u;
    static constexpr uint32_t PRIME_Y = 19349663u;
    static constexpr uint32_t PRIME_Z = 83492791u;

    glm::ivec3 CellOf(glm::vec3 p) const;
    uint32_t BucketOf(glm::ivec3 cell) const;

    static uint64_t KeyOf(glm::ivec3 cell) {
        constexpr uint64_t BITS = (uint64_t{1} << 21) - 1;
        return (static_cast<uint64_t>(static_cast<uint32_t>(cell.x)) & BITS)
               | (static_cast<uint64_t>(static_cast<uint32_t>(cell.y)) & BITS) << 21
               | (static_cast<uint64_t>(static_cast<uint32_t>(cell.z)) & BITS) << 42;
    }

    float _inverseCell = 1.0f;
    float _halfCell = 0.5f; // units: the reach the grid was built for
    glm::vec3 _low{0.0f};   // the points' bounds, widened by the reach
    glm::vec3 _high{0.0f};
    uint32_t _mask = 0;
    std::vector<uint32_t> _start;   // bucket b holds entries [_start[b], _start[b + 1])
    std::vector<int32_t> _entries;  // point indices, sorted by bucket
    std::vector<glm::vec3> _points; // the points, in entry order (queries read them in a row)
    std::vector<uint64_t> _keys;    // each entry's cell, in entry order
    std::vector<uint32_t> _buckets; // scratch: each point's bucket
    std::vector<uint32_t> _cursor;  // scratch: the next free entry of each bucket
    std::vector<glm::ivec3> _cells; // scratch: each point's cell
};

} // namespace engine::granular
