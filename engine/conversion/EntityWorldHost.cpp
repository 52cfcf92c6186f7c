#include "engine/conversion/EntityWorldHost.h"

#include "engine/scene/SceneObject.h"

namespace engine {

EntityWorldHost::EntityWorldHost(SystemSetup addSystems)
    : _addSystems(std::move(addSystems))
    , _world(std::make_unique<World>())
    , _conversion(std::make_unique<EntityConversion>(*_world)) {}

EntityWorldHost::~EntityWorldHost() = default;

void EntityWorldHost::OnCreate() {
    // Every object of the scene exists by now (scenes create their components after building).
    _conversion->ConvertScene(GetSceneObject().GetScene());
    if (_addSystems) {
        _addSystems(*_world, *_conversion);
    }
}

} // namespace engine
