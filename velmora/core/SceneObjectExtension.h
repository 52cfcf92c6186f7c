#pragma once

#include "engine/scene/SceneObject.h"

namespace velmora {

/// Operations on scene objects.
class SceneObjectExtension {
public:
    /// Asks the scene to destroy the object and its components at the end of the frame.
    static void Destroy(engine::SceneObject& object);
};

} // namespace velmora
