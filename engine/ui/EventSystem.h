#pragma once

#include "engine/input/InputEvent.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

#include <glm/vec2.hpp>

#include <map>
#include <span>
#include <string_view>

namespace engine {

class UiRect;

/// Routes pointer events to the UI. A pointer that goes down is sent to the top-most active
/// raycast-target graphic under it (later root canvas first, then later in draw order); from that
/// graphic's object up through its ancestor rects, the first object with a component implementing
/// a handler interface takes that kind of event for the whole press (every such component on it
/// hears it, in component order): down at once, drag while the pointer moves, up when it is
/// lifted wherever it is, and click when it is lifted over the same click handler. A hit graphic
/// without handlers swallows the press, so the UI above the board shields it. Each pointer id is
/// tracked on its own; positions and deltas are screen pixels from the lower-left. Handlers may
/// destroy or deactivate objects: targets are held by reference and skipped once gone. Owned by the
/// frame loop; main thread only.
class EventSystem {
public:
    /// The pointer id of the presses that scripted clicks make, apart from every real pointer.
    static constexpr int SCRIPTED_CLICK_POINTER_ID = -1;

    /// Updates the canvases, then delivers this frame's input events (Input::GetFrameEvents()).
    void ProcessFrame();

    /// The same with the given events: pointer events in window pixels, as Input holds them, and
    /// scripted clicks on named elements; other events are left to others.
    void Process(std::span<const InputEvent> events);

    /// Delivers one pointer event at a screen position.
    void HandlePointer(PointerPhase phase, int pointerId, glm::vec2 screenPosition);

    /// Presses and releases a pointer at the centre of the first active UI element (in draw
    /// order) whose scene object has this name, through the same routing as a real press. A
    /// script's click never lands on something else: when no active element has the name, or it is
    /// hidden (its group is transparent or takes no presses), disabled (a button that is not
    /// interactable) or covered at its centre by another element, nothing is pressed, one warning
    /// says why, and the answer is false.
    bool ClickElement(std::string_view name);

    /// How many scripted clicks were not delivered (see ClickElement) since the last Reset.
    int GetUndeliveredClicks() const { return _undeliveredClicks; }

    bool IsPointerDown(int pointerId) const;

    /// Forgets every pointer without telling any handler (a new scene or run).
    void Reset() {
        _pointers.clear();
        _undeliveredClicks = 0;
    }

private:
    struct PointerState {
        glm::vec2 Position{0.0f};
        Ref<SceneObject> UpTarget;
        Ref<SceneObject> DragTarget;
        Ref<SceneObject> ClickTarget;
    };

    void PointerDown(int pointerId, glm::vec2 position);
    void PointerMove(int pointerId, glm::vec2 position);
    void PointerUp(int pointerId, glm::vec2 position, bool allowClick);

    std::map<int, PointerState> _pointers; // the pointers that are down
    int _undeliveredClicks = 0;
};

} // namespace engine
