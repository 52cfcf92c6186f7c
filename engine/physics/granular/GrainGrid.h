#pragma once

#include <glm/geometric.hpp>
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

    /// Writes to out where the points closer to p than reach (at most the reach built for) lie in
    /// the grid (see Entry and Point), in the order ForEachNear visits them, and returns how many:
    /// at most capacity, the first ones. out must hold capacity + 1. Without a branch per point:
    /// most points looked at are out of reach, and a mispredicted branch costs more than the test.
    int CollectNear(glm::vec3 p, float reach, uint32_t* out, int capacity) const {
        if (_entries.empty() || glm::any(glm::lessThan(p, _low))
            || glm::any(glm::greaterThan(p, _high))) {
            return 0;
        }
        const float reach2 = reach * reach;
        const glm::ivec3 low = CellOf(p - glm::vec3(_halfCell));
        uint32_t buckets[8];
        bool shared = false;
        for (int c = 0; c < 8; ++c) {
            buckets[c] = BucketOf(low + glm::ivec3(c & 1, (c >> 1) & 1, c >> 2));
            for (int before = 0; before < c; ++before) {
                shared = shared || buckets[before] == buckets[c];
            }
        }
        int count = 0;
        for (int c = 0; c < 8; ++c) {
            const uint32_t end = _start[buckets[c] + 1];
            if (!shared) {
                // Points of other cells in these buckets lie far out of reach (the eight cells
                // hold all in reach): the distance alone tells them apart.
                for (uint32_t e = _start[buckets[c]]; e < end; ++e) {
                    const glm::vec3 d = p - _points[e];
                    out[count] = e;
                    count += glm::dot(d, d) < reach2 && count < capacity ? 1 : 0;
                }
                continue;
            }
            const uint64_t key = KeyOf(low + glm::ivec3(c & 1, (c >> 1) & 1, c >> 2));
            for (uint32_t e = _start[buckets[c]]; e < end; ++e) {
                const glm::vec3 d = p - _points[e];
                const bool in = _keys[e] == key && glm::dot(d, d) < reach2;
                out[count] = e;
                count += in && count < capacity ? 1 : 0;
            }
        }
        return count;
    }

    /// The index and the point at a place CollectNear gave.
    int32_t Entry(uint32_t at) const { return _entries[at]; }

    glm::vec3 Point(uint32_t at) const { return _points[at]; }

private:
    static constexpr uint32_t PRIME_X = 73856093u;
    static constexpr uint32_t PRIME_Y = 19349663u;
    static constexpr uint32_t PRIME_Z = 83492791u;

    // Cells so far out that their coordinates would overflow are folded onto the last one: such
    // a point is lost to its neighbours, never to a crash.
    static int32_t CellCoordinate(float value) {
        constexpr float MAX_CELL = 1.0e8f;
        if (!(value > -MAX_CELL)) {
            return static_cast<int32_t>(-MAX_CELL);
        }
        // floor, without a call into the library: exact for every value this small
        const float clamped = value < MAX_CELL ? value : MAX_CELL;
        const auto truncated = static_cast<int32_t>(clamped);
        return truncated - (clamped < static_cast<float>(truncated) ? 1 : 0);
    }

    glm::ivec3 CellOf(glm::vec3 p) const {
        return {CellCoordinate(p.x * _inverseCell), CellCoordinate(p.y * _inverseCell),
                CellCoordinate(p.z * _inverseCell)};
    }

    uint32_t BucketOf(glm::ivec3 cell) const {
        // Large primes mix the three coordinates; unsigned arithmetic wraps by definition.
        const uint32_t hash = static_cast<uint32_t>(cell.x) * PRIME_X
                              ^ static_cast<uint32_t>(cell.y) * PRIME_Y
                              ^ static_cast<uint32_t>(cell.z) * PRIME_Z;
        return hash & _mask;
    }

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
