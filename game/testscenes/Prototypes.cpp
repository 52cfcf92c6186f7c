/*
 * Per-frame behaviour for a pouring scene: one component creates objects from a template, another
 * destroys those that fall too low, and a third turns a body. The first two meet in the ShowInfo
 * singleton, whose count matches the living grains as long as the template gives each of them a
 * DeleteDrop.
 */
#include "game/testscenes/Prototypes.h"

#include "engine/core/FrameDemand.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"
#include "game/interaction/ShowInfo.h"

#include <glm/gtc/quaternion.hpp>

namespace game {

void EmmitSuna2::OnUpdate() {
    if (!Template) {
        return;
    }
    engine::FrameDemand::RequestNextFrame(); // it pours every frame
    const glm::vec3 origin = engine::RequireTransform(GetSceneObject()).GetPosition();
    for (int i = 0; i < 10; ++i) {
        engine::SceneObject& copy = Template(GetSceneObject().GetScene());
        engine::RequireTransform(copy).SetPosition(origin
                                                   + glm::vec3(static_cast<float>(i) * 0.1f, 0, 0));
        if (ShowInfo* overlay = SingletonComponent<ShowInfo>::Instance()) {
            ++overlay->Count;
        }
    }
}

void DeleteDrop::OnUpdate() {
    if (engine::RequireTransform(GetSceneObject()).GetPosition().y < FLOOR_Y) {
        if (ShowInfo* overlay = SingletonComponent<ShowInfo>::Instance()) {
            --overlay->Count;
        }
        engine::Destroy(GetSceneObject());
    }
}

void Rotator2::OnUpdate() {
    if (!r) {
        return;
    }
    engine::FrameDemand::RequestNextFrame();               // the paddle turns for ever
    const float angle = speed * engine::Time::DeltaTime(); // degrees
    const glm::quat current = engine::RequireTransform(r->GetSceneObject()).GetRotation();
    // Multiplying on the right turns about the body's own z axis; at speed 30 and a 0.02 s frame
    // the step is 0.6 degrees.
    r->MoveRotation(current * glm::angleAxis(glm::radians(angle), glm::vec3(0, 0, 1)));
}

} // namespace game
