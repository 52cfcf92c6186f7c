#pragma once

#include "engine/scene/Component.h"
#include "engine/ui/FloatRect.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <span>
#include <vector>

namespace engine {

/// A UI object's rectangle: where it sits inside its parent rect and which rects sit inside it.
/// Scene objects have no hierarchy of their own, so the UI's parent and children links live here;
/// they decide layout, activity (a rect is active only while its ancestors are) and draw order
/// (parents before children, siblings in order). Lengths are in the canvas's units and local space
/// has its origin at the pivot, y up. Main thread only.
///
/// The anchors mark two points of the parent's rect (0..1 of its size); the pivot is the point of
/// this rect (0..1 of its own size) that the anchored position places, relative to the anchors'
/// reference point. The size is the anchors' span of the parent plus the size delta.
class UiRect final : public Component {
public:
    glm::vec2 AnchorMin{0.5f};
    glm::vec2 AnchorMax{0.5f};
    glm::vec2 Pivot{0.5f};
    glm::vec2 AnchoredPosition{0.0f};
    glm::vec2 SizeDelta{100.0f};
    float LocalZ = 0.0f; // the local position's z, in front of (negative) or behind the parent
    glm::quat LocalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 LocalScale{1.0f};

    UiRect() = default;
    ~UiRect() override;

    /// The lower-left corner relative to the lower-left anchor.
    glm::vec2 GetOffsetMin() const;

    /// The upper-right corner relative to the upper-right anchor.
    glm::vec2 GetOffsetMax() const;

    /// Moves the lower-left corner only (size and anchored position change together).
    void SetOffsetMin(glm::vec2 offset);

    /// Moves the upper-right corner only.
    void SetOffsetMax(glm::vec2 offset);

    /// The rectangle in local space: its lower-left corner lies at minus pivot times size.
    FloatRect GetRect() const;

    /// The pivot's position in the parent's local space (z: LocalZ).
    glm::vec3 GetLocalPosition() const;

    /// Places the pivot in the parent's local space, keeping anchors and size.
    void SetLocalPosition(glm::vec3 position);

    glm::mat4 GetLocalToParent() const;

    glm::mat4 GetLocalToWorld() const;

    glm::mat4 GetWorldToLocal() const;

    glm::vec3 TransformPoint(glm::vec3 local) const;

    glm::vec3 InverseTransformPoint(glm::vec3 world) const;

    /// The rectangle's corners in world space: lower-left, upper-left, upper-right, lower-right.
    std::array<glm::vec3, 4> GetWorldCorners() const;

    UiRect* GetParent() const { return _parent; }

    /// Makes this rect the last child of the parent (null: a root). Local values are kept, so the
    /// rect takes its place inside the new parent's rect.
    void SetParent(UiRect* parent);

    std::span<UiRect* const> GetChildren() const { return _children; }

    int GetSiblingIndex() const;

    /// Moves the rect among its siblings (clamped to the list); later siblings draw on top.
    void SetSiblingIndex(int index);

    /// True when this rect is the other one or lies below it.
    bool IsSelfOrDescendantOf(const UiRect& ancestor) const;

    /// The scene object is active and not being destroyed, and so is every ancestor's.
    bool IsActiveInHierarchy() const;

    /// The UI rect on the object, added if it has none yet.
    static UiRect& Require(SceneObject& object);

protected:
    /// Children go with their parent, as they would in any UI hierarchy.
    void OnDestroy() override;

private:
    void Detach();

    UiRect* _parent = nullptr;
    std::vector<UiRect*> _children; // unlinked in the children's destructors, so never dangling
};

} // namespace engine
