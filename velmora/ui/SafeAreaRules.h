#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/FloatRect.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {
class Canvas;
class UiRect;
} // namespace engine

namespace velmora {

/// Whether a safe-area rule adds its inset or subtracts it.
enum class SafeAreaOperate : int32_t {
    Add = 0,
    Sub = 1,
};

/// The screen side whose safe-area inset a rule reads.
enum class SafeAreaSide : int32_t {
    Left = 0,
    Right = 1,
    Bottom = 2,
    Top = 3,
};

/// One rule of a safe-area component: the quantity it changes, whether it adds or subtracts, the
/// inset it reads, and what it applied last (canvas units; whole units where Value is an integer).
template <class Quantity, class Value>
struct SafeAreaRule {
    Quantity Position{};
    SafeAreaOperate Operate = SafeAreaOperate::Add;
    SafeAreaSide Area = SafeAreaSide::Left;
    Value PrevValue{};
};

/// The safe-area inset of a side, in canvas units for the given canvas units per pixel.
float SafeAreaInsetInCanvasUnits(SafeAreaSide side, glm::vec2 unitsPerPixel);

/// What the safe-area components share: the rects they read (each looked up once), noticing that
/// the screen, the safe area or the canvas's size changed, and re-applying rules.
class SafeAreaWatch {
public:
    /// The UI rect on the owner's object; null when there is none.
    engine::UiRect* FindRect(const engine::Component& owner);

    /// The UI rect of the root canvas above the owner's rect; null when either is missing.
    engine::UiRect* FindCanvasRect(const engine::Component& owner);

    /// Canvas units per screen pixel when the screen, the safe area or the canvas's size changed
    /// since this last answered; nothing when nothing changed or there is no screen to measure.
    std::optional<glm::vec2> TakeChange(const engine::UiRect& canvasRect);

    /// Each rule first takes back what it applied last, then applies its current inset, so its
    /// quantity carries exactly the current inset on top of its own value. apply(rule, amount)
    /// adds amount to the rule's quantity. Whole-unit rules round halves to even.
    template <class Rule, class Apply>
    static void Reapply(std::vector<Rule>& rules, glm::vec2 unitsPerPixel, Apply apply) {
        for (Rule& rule : rules) {
            apply(rule, -rule.PrevValue);
            const float inset = SafeAreaInsetInCanvasUnits(rule.Area, unitsPerPixel);
            const float signedInset = rule.Operate == SafeAreaOperate::Add ? inset : -inset;
            decltype(rule.PrevValue) amount{};
            if constexpr (std::is_integral_v<decltype(rule.PrevValue)>) {
                amount = RoundHalfToEven(signedInset);
            } else {
                amount = signedInset;
            }
            apply(rule, amount);
            rule.PrevValue = amount;
        }
    }

private:
    // Halves go to the even neighbour (20.5 to 20, 21.5 to 22); out-of-range values saturate.
    static int32_t RoundHalfToEven(float value);

    engine::Ref<engine::UiRect> _rect;
    engine::Ref<engine::Canvas> _canvas;
    engine::Ref<engine::UiRect> _canvasRect;
    engine::FloatRect _safeArea;
    glm::ivec2 _screen{0, 0};
    glm::vec2 _canvasSize{0.0f};
};

/// A component that applies safe-area rules to quantities of one kind: its rules, applied when it
/// is created and again in every frame (ApplySafeArea itself skips frames in which nothing
/// changed).
template <class Quantity, class Value>
class SafeAreaComponent : public engine::Component {
public:
    using Position = Quantity;
    using Operate = SafeAreaOperate;
    using Area = SafeAreaSide;
    using Element = SafeAreaRule<Quantity, Value>;

    SafeAreaComponent() = default;

    /// With its rules, so that the application at creation already uses them.
    explicit SafeAreaComponent(std::vector<Element> elements)
        : Elements(std::move(elements)) {}

    std::vector<Element> Elements; // applied in order

    /// Applies the rules if the screen, the safe area or the canvas size changed since last time.
    virtual void ApplySafeArea() = 0;

protected:
    void OnCreate() override { ApplySafeArea(); }

    void OnUpdate() override { ApplySafeArea(); }

    SafeAreaWatch _watch;
};

} // namespace velmora
