#include "engine/physics/granular/GrainGrid.h"

#include "engine/jobs/JobSystem.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::granular {

void GrainGrid::Clear() {
    _entries.clear();
    _points.clear();
    _keys.clear();
}

void GrainGrid::Build(std::span<const glm::vec3> points, float reach) {
    _halfCell = reach;
    _inverseCell = 0.5f / reach;
    // A bucket a point keeps unrelated cells apart (a cell holds several points) without a table
    // far larger than the points themselves.
    uint32_t size = 64;
    while (size < points.size()) {
        size *= 2;
    }
    _mask = size - 1;
    _start.assign(size + 1, 0);
    _buckets.resize(points.size());
    _cells.resize(points.size());
    JobSystem::ParallelFor(static_cast<int>(points.size()), 1024, [&](int begin, int end) {
        for (int n = begin; n < end; ++n) {
            const auto i = static_cast<size_t>(n);
            _cells[i] = CellOf(points[i]);
            _buckets[i] = BucketOf(_cells[i]);
        }
    });
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    for (size_t i = 0; i < points.size(); ++i) {
        ++_start[_buckets[i] + 1];
        low = glm::min(low, points[i]);
        high = glm::max(high, points[i]);
    }
    _low = low - glm::vec3(reach);
    _high = high + glm::vec3(reach);
    for (uint32_t b = 0; b < size; ++b) {
        _start[b + 1] += _start[b];
    }
    _entries.resize(points.size());
    _points.resize(points.size());
    _keys.resize(points.size());
    // Each bucket fills from its start in point order, so the sort is stable.
    _cursor.assign(_start.begin(), _start.end() - 1);
    for (size_t i = 0; i < points.size(); ++i) {
        const uint32_t slot = _cursor[_buckets[i]]++;
        _entries[slot] = static_cast<int32_t>(i);
        _points[slot] = points[i];
        _keys[slot] = KeyOf(_cells[i]);
    }
}

} // namespace engine::granular
