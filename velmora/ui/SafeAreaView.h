#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class UiRect;
} // namespace engine

namespace velmora {

/// Sets its UI rect's anchors to the safe area, once, when created: a rect with zero corner
/// offsets under a full-screen parent then covers exactly the safe area. Later changes of the
/// safe area are not followed unless ApplySafeArea is called again.
class SafeAreaView final : public engine::Component {
public:
    SafeAreaView() = default;

    /// With its axes, so that the application at creation already uses them.
    SafeAreaView(bool enableX, bool enableY)
        : EnableX(enableX)
        , EnableY(enableY) {}

    bool EnableX = true; // set the anchors' x from the safe area
    bool EnableY = true; // set the anchors' y from the safe area

    void ApplySafeArea();

    /// The screen's height minus the safe area's: the top and bottom margins together, pixels.
    static float BottomSize();

    /// The object's UI rect, looked up again whenever the one kept is missing or destroyed.
    engine::UiRect* UiRect();

protected:
    void OnCreate() override { ApplySafeArea(); }

private:
    engine::Ref<engine::UiRect> _UiRect;
};

} // namespace velmora
