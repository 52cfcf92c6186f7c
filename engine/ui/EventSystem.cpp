/*
 * Routes pointer input and clicks by element name to handler components on UI objects. A press
 * hit-tests the screen once and remembers, per pointer id, which objects will get the release,
 * drags and click; later events go to those objects even when the pointer has left them. Handlers
 * may change the scene, so targets are held as references that are looked up again at delivery. A
 * click by name goes through the same press and release path as a finger, under its own pointer
 * id.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/ScreenSpace.h"
#include "engine/ui/UiHierarchy.h"
#include "engine/ui/UiRaycaster.h"
#include "engine/ui/UiRect.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

namespace {

constexpr const char* LOG_CATEGORY = "UI";

// The first object, from the rect's up through its ancestors', with an active component
// implementing I.
template <class I>
SceneObject* FindHandlerObject(UiRect* start) {
    // The search ends at the nearest object that qualifies, so a press on a label inside a button
    // reaches the button, and an outer handler of the same kind isn't told.
    for (UiRect* rect = start; rect != nullptr; rect = rect->GetParent()) {
        for (const auto& component : rect->GetSceneObject().GetComponents()) {
            if (dynamic_cast<I*>(component.get()) != nullptr && component->IsActiveAndEnabled()) {
                return &rect->GetSceneObject();
            }
        }
    }
    return nullptr;
}

// Calls every active component implementing I on the object, in component order. The list is
// taken first: a handler may add or destroy components.
template <class I, class Call>
void Deliver(const Ref<SceneObject>& target, Call call) {
    SceneObject* object = target.Get();
    if (object == nullptr) {
        return;
    }
    std::vector<Ref<Component>> handlers;
    for (const auto& component : object->GetComponents()) {
        if (dynamic_cast<I*>(component.get()) != nullptr) {
            handlers.emplace_back(component.get());
        }
    }
    for (const Ref<Component>& handler : handlers) {
        Component* component = handler.Get();
        // Checked at the moment of the call, because an earlier handler in this loop may have
        // disabled or destroyed this one.
        if (component != nullptr && component->IsActiveAndEnabled()) {
            call(*dynamic_cast<I*>(component));
        }
    }
}

UiRect* HitRect(glm::vec2 position) {
    const std::optional<UiRaycastHit> hit = RaycastTopMost(position);
    return hit ? &hit->Target->GetUiRect() : nullptr;
}

struct FoundElement {
    UiRect* Rect = nullptr;
    UiBranchState Branch; // what the groups above it make of it
};

// The first active rect in draw order, over all root canvases, whose object has the name.
std::optional<FoundElement> FindElement(std::string_view name) {
    std::optional<FoundElement> found;
    for (Canvas* root : Canvas::GetRootCanvases()) {
        VisitInDrawOrder(root->GetUiRect(),
                         [&found, name](UiRect& rect, const UiBranchState& state) {
                             // The visitor has no way to end the walk, so this test keeps later
                             // rects of the same name from replacing the first.
                             if (!found && rect.GetSceneObject().Name == name) {
                                 found = FoundElement{&rect, state};
                             }
                         });
        // Roots come back to front, so a name used on two canvases resolves to the one further
        // back.
        if (found) {
            return found;
        }
    }
    return std::nullopt;
}

// A button on the element's click-handling object that would ignore the click.
bool IsDisabledButton(UiRect& element) {
    // Climbs to the handler just as a real click would, so naming a label inside a disabled button
    // is refused too.
    SceneObject* handler = FindHandlerObject<IPointerClickHandler>(&element);
    if (handler == nullptr) {
        return false;
    }
    const Button* button = handler->GetComponent<Button>();
    return button != nullptr && !button->IsInteractable();
}

} // namespace

void EventSystem::ProcessFrame() {
    // Hit tests read the rects' placement, so the layout must match the current screen before the
    // first event is handled.
    UpdateCanvases();
    Process(Input::GetFrameEvents());
}

// Events are handled one by one in the given order, so a press and release within the same frame
// still make a click.
void EventSystem::Process(std::span<const InputEvent> events) {
    for (const InputEvent& event : events) {
        if (const auto* pointer = std::get_if<PointerEvent>(&event)) {
            HandlePointer(pointer->Phase, pointer->PointerId,
                          WindowToScreenPoint(pointer->Position));
        } else if (const auto* click = std::get_if<ClickEvent>(&event)) {
            ClickElement(click->Target);
        }
    }
}

void EventSystem::HandlePointer(PointerPhase phase, int pointerId, glm::vec2 screenPosition) {
    switch (phase) {
        case PointerPhase::Down:
            PointerDown(pointerId, screenPosition);
            break;
        case PointerPhase::Move:
            PointerMove(pointerId, screenPosition);
            break;
        case PointerPhase::Up:
            PointerUp(pointerId, screenPosition, true);
            break;
    }
}

bool EventSystem::IsPointerDown(int pointerId) const {
    return _pointers.contains(pointerId);
}

void EventSystem::PointerDown(int pointerId, glm::vec2 position) {
    if (_pointers.contains(pointerId)) {
        // The window lost this pointer's release (focus changed mid-press): end that press first.
        PointerUp(pointerId, _pointers[pointerId].Position, false);
    }
    // The entry is made before the hit test: a pointer pressed on empty space still counts as
    // down, but has no targets.
    PointerState& state = _pointers[pointerId];
    state.Position = position;
    UiRect* hit = HitRect(position);
    if (hit == nullptr) {
        return;
    }
    // Each kind of handler is sought separately and may sit on a different ancestor: a button can
    // take the release and the click while a panel around it takes the drags. All three are stored
    // before any handler runs, since the handler may change the hierarchy or the pointer map.
    state.UpTarget = FindHandlerObject<IPointerUpHandler>(hit);
    state.DragTarget = FindHandlerObject<IDragHandler>(hit);
    state.ClickTarget = FindHandlerObject<IPointerClickHandler>(hit);
    const PointerEventData data{pointerId, position, {0.0f, 0.0f}};
    Deliver<IPointerDownHandler>(
        FindHandlerObject<IPointerDownHandler>(hit),
        [&data](IPointerDownHandler& handler) { handler.OnPointerDown(data); });
}

void EventSystem::PointerMove(int pointerId, glm::vec2 position) {
    const auto it = _pointers.find(pointerId);
    if (it == _pointers.end()) {
        return; // a mouse moving with no button down: nothing is pressed
    }
    const glm::vec2 delta = position - it->second.Position;
    // Stored before the handlers run, so each delta is measured from the previous event; moves
    // from 10 to 14 to 15 report 4 and then 1.
    it->second.Position = position;
    if (delta == glm::vec2(0.0f)) {
        return;
    }
    const PointerEventData data{pointerId, position, delta};
    // Goes to the object chosen at the press, with no new hit test, so a drag continues outside
    // its bounds.
    Deliver<IDragHandler>(it->second.DragTarget,
                          [&data](IDragHandler& handler) { handler.OnDrag(data); });
}

void EventSystem::PointerUp(int pointerId, glm::vec2 position, bool allowClick) {
    const auto it = _pointers.find(pointerId);
    if (it == _pointers.end()) {
        return;
    }
    // A copy, because erasing the entry would leave a reference dangling.
    const PointerState state = it->second;
    _pointers.erase(it); // before the handlers: one may press again
    const PointerEventData data{pointerId, position, position - state.Position};
    Deliver<IPointerUpHandler>(state.UpTarget,
                               [&data](IPointerUpHandler& handler) { handler.OnPointerUp(data); });
    // A press without a click target ends here; otherwise a release over something that handles no
    // clicks would compare null with null below and match.
    if (!allowClick || !state.ClickTarget) {
        return;
    }
    // Tested after the release handlers, so whatever they moved or hid is taken into account.
    UiRect* hit = HitRect(position);
    // The handler objects are compared, not the rects hit: pressing a button's label and releasing
    // on its background is still a click, while releasing on another button is not.
    if (hit != nullptr && FindHandlerObject<IPointerClickHandler>(hit) == state.ClickTarget.Get()) {
        Deliver<IPointerClickHandler>(state.ClickTarget, [&data](IPointerClickHandler& handler) {
            handler.OnPointerClick(data);
        });
    }
}

bool EventSystem::ClickElement(std::string_view name) {
    const std::optional<FoundElement> found = FindElement(name);
    // Stays empty as long as nothing speaks against the click; the checks run in order and the
    // first that fails gives the reason.
    std::string refusal;
    glm::vec2 position{0.0f};
    if (!found) {
        refusal = "no active UI element has this name";
    } else if (!found->Branch.Raycastable) {
        refusal = "it is hidden";
    } else if (IsDisabledButton(*found->Rect)) {
        refusal = "it is disabled";
    } else {
        // Found below a root canvas, so a canvas lies above it.
        UiRect& element = *found->Rect;
        const Canvas& root = Canvas::FindNearest(element.GetSceneObject())->GetRootCanvas();
        // The rect's centre is in its own local space, so it goes to world space first and then
        // through the root canvas to a screen pixel.
        const glm::vec3 center =
            element.TransformPoint(glm::vec3(element.GetRect().GetCenter(), 0));
        position = GetScreenPoint(root, center);
        UiRect* hit = HitRect(position);
        // A hit on a child, such as a button's label, is accepted, since its events climb towards
        // the element. A rect of another branch on top means a finger couldn't reach it either.
        if (hit == nullptr || !hit->IsSelfOrDescendantOf(element)) {
            refusal =
                fmt::format("the press at ({}, {}) would land on '{}'", position.x, position.y,
                            hit != nullptr ? hit->GetSceneObject().Name : "nothing");
        }
    }
    if (!refusal.empty()) {
        LogWarning(LOG_CATEGORY, "click '{}': {}; nothing was pressed", name, refusal);
        ++_undeliveredClicks;
        return false;
    }
    // No move lies between the two, so drag handlers hear nothing. The release hit-tests again, so
    // if the down handler hides the element, no click follows although the result is still true.
    PointerDown(SCRIPTED_CLICK_POINTER_ID, position);
    PointerUp(SCRIPTED_CLICK_POINTER_ID, position, true);
    return true;
}

} // namespace engine
