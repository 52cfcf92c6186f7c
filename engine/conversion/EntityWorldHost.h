#pragma once

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "engine/scene/Component.h"

#include <functional>
#include <memory>

namespace engine {

/// Gives a scene its entity world: when the scene has loaded, converts the scene's authoring
/// objects into entities and lets the scene add its systems. The frame loop finds the host of the
/// open scene and updates its world. One per scene; main thread.
class EntityWorldHost final : public Component {
public:
    /// Adds the scene's systems to the world, after its objects have been converted.
    using SystemSetup = std::function<void(World& world, const EntityConversion& conversion)>;

    explicit EntityWorldHost(SystemSetup addSystems);
    ~EntityWorldHost() override;

    World& GetWorld() { return *_world; }

    /// Which entity each converted scene object became.
    const EntityConversion& GetConversion() const { return *_conversion; }

protected:
    void OnCreate() override;

private:
    SystemSetup _addSystems;
    std::unique_ptr<World> _world;
    std::unique_ptr<EntityConversion> _conversion;
};

} // namespace engine
