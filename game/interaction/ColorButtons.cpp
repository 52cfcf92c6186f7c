/*
 * Keeps a row of buttons, an observable index and the store's selected colour in step. OnCreate
 * numbers the buttons, clears their markers and wires clicks to OnButtonClicked, index changes to
 * the store and the marker, and the store's init signal to Repaint. A click and Choose take the
 * same path, so both change the index through SetIndex.
 */
#include "game/interaction/ColorButtons.h"

#include "engine/scene/Subscribe.h"
#include "game/state/DataInstance.h"

#include <algorithm>

namespace game {

void ColorButtons::OnCreate() {
    for (size_t i = 0; i < Buttons.size(); ++i) {
        ColorButton& button = *Buttons[i];
        button.Index = static_cast<int32_t>(i);
        button.Select->SetActive(false); // whatever the markers were authored as
        if (engine::Button* clickable = button.Button()) {
            // The handler holds a reference it can test, since a button may be destroyed before
            // this row is.
            engine::Ref<ColorButton> clicked(button);
            engine::SubscribeWhileAlive(clickable->GetClicks(), *this,
                                        [this, clicked](const engine::Click&) {
                                            if (clicked) {
                                                OnButtonClicked(*clicked);
                                            }
                                        });
        }
    }
    engine::SubscribeWhileAlive(_Index, *this, [](int32_t index) {
        SingletonComponent<DataInstance>::Instance()->ColorIndex = index;
    });
    engine::SubscribeWhileAlive(_Index, *this, [this](int32_t index) {
        Buttons[static_cast<size_t>(index)]->Select->SetActive(true);
    });
    engine::SubscribeWhileAlive(SingletonComponent<DataInstance>::Instance()->OnInitAsObservable(),
                                *this, [this](bool needInit) {
                                    if (needInit) {
                                        Repaint();
                                    }
                                });
}

void ColorButtons::OnButtonClicked(ColorButton& button) {
    // The old marker goes off first, while Index() still names it; after SetIndex it could no
    // longer be found.
    Buttons[static_cast<size_t>(Index())]->Select->SetActive(false);
    SetIndex(button.Index);
    // Clicking the selected button again switches its marker off above, so it is switched on here
    // without relying on the index having changed.
    button.Select->SetActive(true);
}

void ColorButtons::Choose(int32_t index) {
    // With four buttons, -1 and 4 are ignored, and so is the index already selected.
    if (index >= 0 && static_cast<size_t>(index) < Buttons.size()
        && Buttons[static_cast<size_t>(index)] && index != Index()) {
        OnButtonClicked(*Buttons[static_cast<size_t>(index)]);
    }
}

void ColorButtons::Repaint() {
    const std::vector<glm::vec4>& colors =
        SingletonComponent<DataInstance>::Instance()->Data().Colors;
    // Stops at the last button: the loader guarantees four colours, but a longer palette must
    // not index past the row.
    const size_t count = std::min(colors.size(), Buttons.size());
    // Buttons beyond the palette's end keep the colour they had.
    for (size_t c = 0; c < count; ++c) {
        Buttons[c]->SetColor(colors[c]);
    }
}

} // namespace game
