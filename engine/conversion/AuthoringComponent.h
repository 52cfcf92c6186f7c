#pragma once

#include "engine/ecs/Entity.h"
#include "engine/scene/Component.h"

namespace engine {

class EntityConversion;

/// A scene component that says what its scene object becomes in the entity world. A scene object
/// with at least one authoring component is converted into one entity when its scene is
/// converted; each authoring component then adds its components to that entity.
///
/// Conversion runs in two phases over all objects: first DeclareTemplates, where an authoring
/// component names other objects that must be converted as templates, then Convert, where it
/// adds its data and may look up the entity made from any converted object. Main thread.
class AuthoringComponent : public Component {
public:
    /// Phase one: declares the objects this component needs as templates (default: none).
    virtual void DeclareTemplates(EntityConversion& conversion) const { (void)conversion; }

    /// Phase two: adds this component's data to entity, the one made from its scene object.
    virtual void Convert(Entity entity, EntityConversion& conversion) const = 0;
};

} // namespace engine
