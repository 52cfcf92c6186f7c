#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace engine::granular {

/// A uniform grid of points hashed into a table and sorted into buckets by a counting sort: the
/// points of one bucket lie together, in the order they were given, so every query visits them in
/// the same order whatever thread asks. Cells are as wide as the longest distance a query looks.
///
/// Threading contract: Build on one thread; queries from any number of threads once it is built.
class GrainGrid {
public:
    /// Sorts points into cells of cellSize units (positive). Entry i of the grid is points[i].
    void Build(std::span<const glm::vec3> points, float cellSize);

    /// Empties the grid (queries find nothing).
    void Clear();

    bool IsEmpty() const { return _entries.empty(); }

    /// Calls visit(index, point) for every point within one cell of p along each axis (a superset
    /// of those within cellSize of p), in a fixed order: cells by z, y, x, then points in the order
    /// Build was given them. A bucket shared by two cells of the block is visited once.
    template <class Visit>
    void ForEachNear(glm::vec3 p, Visit&& visit) const {
        if (_entries.empty()) {
            return;
        }
        std::array<uint32_t, 27> seen{};
        int seenCount = 0;
        const glm::ivec3 centre = CellOf(p);
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint32_t bucket = BucketOf(centre + glm::ivec3(dx, dy, dz));
                    if (!MarkSeen(seen, seenCount, bucket)) {
                        continue;
                    }
                    for (uint32_t e = _start[bucket]; e < _start[bucket + 1]; ++e) {
                        visit(_entries[e], _points[e]);
                    }
                }
            }
        }
    }

private:
    glm::ivec3 CellOf(glm::vec3 p) const;
    uint32_t BucketOf(glm::ivec3 cell) const;
    static bool MarkSeen(std::array<uint32_t, 27>& seen, int& count, uint32_t bucket);

    float _inverseCell = 1.0f;
    uint32_t _mask = 0;
    std::vector<uint32_t> _start;   // bucket b holds entries [_start[b], _start[b + 1])
    std::vector<int32_t> _entries;  // point indices, sorted by bucket
    std::vector<glm::vec3> _points; // the points, in entry order (queries read them in a row)
    std::vector<uint32_t> _buckets; // scratch: each point's bucket
    std::vector<uint32_t> _cursor;  // scratch: the next free entry of each bucket
};

} // namespace engine::granular
