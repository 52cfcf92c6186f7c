/*
 * Grows a box over a mesh's vertex positions in a single pass.
 */
#include "velmora/ui/MeshExtension.h"

#include <limits>

namespace velmora {

engine::Bounds MeshExtension::GetBounds(const engine::Mesh& mesh) {
    constexpr float LARGEST = std::numeric_limits<float>::max();
    // Each corner starts at the opposite extreme, so the first vertex sets both: a lone vertex at
    // (2, 5, 0) gives Min and Max of (2, 5, 0).
    glm::vec3 min(LARGEST);
    glm::vec3 max(-LARGEST);
    // Written as comparisons, so a NaN coordinate never replaces a corner.
    for (const glm::vec3& position : mesh.Positions) {
        for (int axis = 0; axis < 3; ++axis) {
            if (min[axis] > position[axis]) {
                min[axis] = position[axis];
            }
            if (max[axis] < position[axis]) {
                max[axis] = position[axis];
            }
        }
    }
    engine::Bounds bounds;
    bounds.Min = min;
    bounds.Max = max;
    return bounds;
}

} // namespace velmora
