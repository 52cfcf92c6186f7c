#pragma once

#include "engine/reactive/Observable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/interaction/ColorButton.h"

#include <cstdint>
#include <vector>

namespace game {

/// The row of colour buttons: keeps the selected index, shows exactly one selection marker,
/// writes the index into the store's ColorIndex, and repaints the swatches with the stage's
/// colours whenever the stage is (re)built. Main thread; all subscriptions end with its object.
class ColorButtons final : public engine::Component {
public:
    std::vector<engine::Ref<ColorButton>> Buttons; // button i shows stage colour i

    /// Chooses colour index as a click on its button does (a restored board's colour); an index
    /// with no button is ignored.
    void Choose(int32_t index);

protected:
    void OnCreate() override;

private:
    int32_t Index() const { return _Index.GetValue(); }

    void SetIndex(int32_t index) { _Index.SetValue(index); }

    void OnButtonClicked(ColorButton& button);
    void Repaint();

    engine::ObservableProperty<int32_t> _Index{0};
};

} // namespace game
