/*
 * Folds each frame's events, in order, into one static state that the Input getters read, and
 * passes safe-area events on to Screen.
 */
#include "engine/input/Input.h"

#include <algorithm>

namespace engine {

Input::FrameState& Input::State() {
    static FrameState state;
    return state;
}

void Input::BeginFrame(std::vector<InputEvent> events) {
    FrameState& state = State();
    // Last frame's events are replaced, but pointer position and down state carry over when no
    // pointer event comes.
    state.Events = std::move(events);
    for (const InputEvent& event : state.Events) {
        if (const auto* pointer = std::get_if<PointerEvent>(&event); pointer != nullptr) {
            // A second finger neither moves the primary pointer nor lifts it.
            if (pointer->PointerId == 0) {
                state.PointerPosition = pointer->Position;
                state.PointerDown = pointer->Phase != PointerPhase::Up;
            }
        } else if (const auto* safeArea = std::get_if<SafeAreaEvent>(&event)) {
            Screen::SetSafeAreaInsets(safeArea->Insets);
        }
    }
}

bool Input::WasKeyPressed(std::string_view name) {
    const auto& events = State().Events;
    return std::any_of(events.begin(), events.end(), [name](const InputEvent& event) {
        const auto* key = std::get_if<KeyEvent>(&event);
        return key != nullptr && key->Name == name;
    });
}

void Input::Reset() {
    State() = FrameState{};
}

} // namespace engine
