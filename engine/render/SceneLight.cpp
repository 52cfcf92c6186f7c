/*
 * Keeps the enabled lights in order of enabling, so the newest one applies and, once it is
 * disabled, the one enabled before it takes over again.
 */
#include "engine/render/SceneLight.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Holds bare pointers, so a light must leave the list before it is destroyed.
std::vector<const SceneLight*>& EnabledLights() {
    static std::vector<const SceneLight*> lights;
    return lights;
}

} // namespace

const SceneLight* SceneLight::GetActive() {
    const auto& lights = EnabledLights();
    return lights.empty() ? nullptr : lights.back();
}

// Without a transform on its object, the lighting comes back unchanged.
Lighting SceneLight::Apply(const Lighting& lighting) const {
    const SceneTransform* transform = GetSceneObject().GetComponent<SceneTransform>();
    if (transform == nullptr) {
        return lighting;
    }
    const glm::quat turn = transform->GetRotation();
    Lighting turned = lighting;
    turned.KeyDirection = turn * lighting.KeyDirection;
    turned.SkyDirection = turn * lighting.SkyDirection;
    return turned;
}

void SceneLight::OnEnable() {
    EnabledLights().push_back(this);
}

// Erases by value because lights may be disabled in any order, not just newest first.
void SceneLight::OnDisable() {
    auto& lights = EnabledLights();
    lights.erase(std::remove(lights.begin(), lights.end(), this), lights.end());
}

} // namespace engine
