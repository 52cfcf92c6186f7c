#pragma once

#include "engine/input/PointerEventData.h"
#include "engine/scene/Component.h"
#include "engine/ui/PointerHandlers.h"

#include <glm/vec3.hpp>

#include <functional>
#include <map>
#include <optional>

namespace game {

/// Turns a touch on the board into game state: where sand pours (three units above the board
/// point under the finger), whether it flows, the start of a stroke and the drag deltas. One
/// pointer owns the area at a time; the others are ignored. Main thread, in UI event handling.
class TouchArea final : public engine::Component,
                        public engine::IPointerDownHandler,
                        public engine::IDragHandler,
                        public engine::IPointerUpHandler {
public:
    /// Finds the board point under the platform's current pointer position (a ray from the main
    /// camera, at most RAY_LENGTH long), or nothing when the ray hits no collider.
    using BoardLocator = std::function<std::optional<glm::vec3>()>;

    static constexpr float RAY_LENGTH = 100.0f;
    static constexpr glm::vec3 POUR_HEIGHT{0.0f, 3.0f, 0.0f};

    explicit TouchArea(BoardLocator locateBoardPoint)
        : _locateBoardPoint(std::move(locateBoardPoint)) {}

    void OnPointerDown(const engine::PointerEventData& event) override;
    void OnDrag(const engine::PointerEventData& event) override;
    void OnPointerUp(const engine::PointerEventData& event) override;

private:
    BoardLocator _locateBoardPoint;
    std::map<int, engine::PointerEventData> DictPointer; // the owning pointer, at most one
};

} // namespace game
