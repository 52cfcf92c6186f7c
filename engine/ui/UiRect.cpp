/*
 * Computes where a rect lies from its anchors, pivot and parent, and keeps the links between
 * parents and children. No derived value is stored: sizes and matrices are worked out up the
 * parent chain at each call, so a changed field counts at once, at a cost that grows with depth.
 * The links are raw pointers held on both sides, and each change to them must update both.
 */
#include "engine/ui/UiRect.h"

#include "engine/core/Assert.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>

namespace engine {

namespace {

glm::vec2 Lerp(glm::vec2 a, glm::vec2 b, glm::vec2 t) {
    return a + (b - a) * t;
}

} // namespace

// Clears the links in both directions, so parent and child may be destructed in either order.
UiRect::~UiRect() {
    Detach();
    for (UiRect* child : _children) {
        child->_parent = nullptr;
    }
}

glm::vec2 UiRect::GetOffsetMin() const {
    return AnchoredPosition - SizeDelta * Pivot;
}

glm::vec2 UiRect::GetOffsetMax() const {
    return AnchoredPosition + SizeDelta * (1.0f - Pivot);
}

// The position takes the part of the change that keeps the other corner still. On one axis with
// size 100, pivot 0.5 and position 0, moving the minimum from -50 to -30 gives size 80 and
// position 10, and the maximum stays 50.
void UiRect::SetOffsetMin(glm::vec2 offset) {
    const glm::vec2 change = offset - GetOffsetMin();
    SizeDelta -= change;
    AnchoredPosition += change * (1.0f - Pivot);
}

void UiRect::SetOffsetMax(glm::vec2 offset) {
    const glm::vec2 change = offset - GetOffsetMax();
    SizeDelta += change;
    AnchoredPosition += change * Pivot;
}

// A root has no parent size, so its size is the size delta alone. Under a parent 200 wide, anchors
// 0.25 to 0.75 and delta -20 give width 80, and pivot 0.5 puts the left edge at -40. A negative
// result is not clamped.
FloatRect UiRect::GetRect() const {
    const glm::vec2 parentSize =
        _parent != nullptr ? _parent->GetRect().GetSize() : glm::vec2(0.0f);
    const glm::vec2 size = parentSize * (AnchorMax - AnchorMin) + SizeDelta;
    const glm::vec2 min = -Pivot * size;
    return {min.x, min.y, size.x, size.y};
}

glm::vec3 UiRect::GetLocalPosition() const {
    if (_parent == nullptr) {
        return {AnchoredPosition, LocalZ};
    }
    const FloatRect parent = _parent->GetRect();
    const glm::vec2 anchorLow = parent.GetMin() + parent.GetSize() * AnchorMin;
    const glm::vec2 anchorHigh = parent.GetMin() + parent.GetSize() * AnchorMax;
    // The pivot also picks the reference point between the anchors: with anchors at -50 and 50,
    // pivot 0 starts from -50 and pivot 0.5 from 0.
    return {Lerp(anchorLow, anchorHigh, Pivot) + AnchoredPosition, LocalZ};
}

void UiRect::SetLocalPosition(glm::vec3 position) {
    const glm::vec3 current = GetLocalPosition();
    // Adding only the difference cancels the anchors' share, which stays as it was.
    AnchoredPosition += glm::vec2(position) - glm::vec2(current);
    LocalZ = position.z;
}

glm::mat4 UiRect::GetLocalToParent() const {
    const glm::mat4 translated = glm::translate(glm::mat4(1.0f), GetLocalPosition());
    // Applied right to left: scale, rotation, then translation, so the rect scales and turns about
    // its pivot.
    return glm::scale(translated * glm::mat4_cast(LocalRotation), LocalScale);
}

glm::mat4 UiRect::GetLocalToWorld() const {
    if (_parent == nullptr) {
        return GetLocalToParent();
    }
    return _parent->GetLocalToWorld() * GetLocalToParent();
}

glm::mat4 UiRect::GetWorldToLocal() const {
    // A zero scale here or in an ancestor leaves the matrix without an inverse.
    return glm::inverse(GetLocalToWorld());
}

glm::vec3 UiRect::TransformPoint(glm::vec3 local) const {
    return glm::vec3(GetLocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 UiRect::InverseTransformPoint(glm::vec3 world) const {
    return glm::vec3(GetWorldToLocal() * glm::vec4(world, 1.0f));
}

std::array<glm::vec3, 4> UiRect::GetWorldCorners() const {
    const FloatRect rect = GetRect();
    const glm::mat4 toWorld = GetLocalToWorld();
    const auto corner = [&toWorld](float x, float y) {
        return glm::vec3(toWorld * glm::vec4(x, y, 0.0f, 1.0f));
    };
    return {corner(rect.X, rect.Y), corner(rect.X, rect.GetYMax()),
            corner(rect.GetXMax(), rect.GetYMax()), corner(rect.GetXMax(), rect.Y)};
}

void UiRect::SetParent(UiRect* parent) {
    // A loop in the links would make the walks up the parents endless, so this is checked before
    // any link changes.
    Expect(parent == nullptr || !parent->IsSelfOrDescendantOf(*this),
           "a UI rect cannot become a child of itself or of its own descendant");
    Detach();
    _parent = parent;
    if (parent != nullptr) {
        parent->_children.push_back(this);
    }
}

int UiRect::GetSiblingIndex() const {
    if (_parent == nullptr) {
        return 0;
    }
    const auto& siblings = _parent->_children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void UiRect::SetSiblingIndex(int index) {
    if (_parent == nullptr) {
        return;
    }
    auto& siblings = _parent->_children;
    std::erase(siblings, this);
    // The index counts places in the list without this rect: in A, B, C, moving A to 1 gives B, A,
    // C, and 9 is clamped to 2, the end.
    const int clamped = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + clamped, this);
}

bool UiRect::IsSelfOrDescendantOf(const UiRect& ancestor) const {
    for (const UiRect* rect = this; rect != nullptr; rect = rect->_parent) {
        if (rect == &ancestor) {
            return true;
        }
    }
    return false;
}

bool UiRect::IsActiveInHierarchy() const {
    for (const UiRect* rect = this; rect != nullptr; rect = rect->_parent) {
        const SceneObject& object = rect->GetSceneObject();
        if (!object.IsActive() || object.IsBeingDestroyed() || rect->IsBeingDestroyed()) {
            return false;
        }
    }
    return true;
}

UiRect& UiRect::Require(SceneObject& object) {
    if (UiRect* existing = object.GetComponent<UiRect>()) {
        return *existing;
    }
    return object.AddComponent<UiRect>();
}

void UiRect::OnDestroy() {
    // Destroy must not run the children's destructors on the spot, since Detach would then erase
    // from the list being walked.
    for (UiRect* child : _children) {
        Destroy(child->GetSceneObject());
    }
}

void UiRect::Detach() {
    if (_parent != nullptr) {
        std::erase(_parent->_children, this);
        _parent = nullptr;
    }
}

} // namespace engine
