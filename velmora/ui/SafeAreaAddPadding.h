#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/FloatRect.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {
class Canvas;
class LayoutGroup;
class UiRect;
} // namespace engine

namespace velmora {

/// Keeps a layout group's content clear of the screen's unsafe margins: each rule adds or
/// subtracts one safe-area inset, in canvas units rounded to whole units (halves to even), to one
/// side of the padding of the layout group on the same object. It follows changes like
/// SafeAreaAdd, taking back each rule's last amount first. It asks for no relayout: the layout
/// runs at the next canvas update. Must sit below a canvas, beside a layout group.
class SafeAreaAddPadding final : public engine::Component {
public:
    /// The padding side a rule changes.
    enum class Position : int32_t {
        Left = 0,
        Right = 1,
        Bottom = 2,
        Top = 3,
    };

    enum class Operate : int32_t {
        Add = 0,
        Sub = 1,
    };

    /// The inset a rule reads.
    enum class Area : int32_t {
        Left = 0,
        Right = 1,
        Bottom = 2,
        Top = 3,
    };

    struct Element {
        SafeAreaAddPadding::Position Position = SafeAreaAddPadding::Position::Left;
        SafeAreaAddPadding::Operate Operate = SafeAreaAddPadding::Operate::Add;
        SafeAreaAddPadding::Area Area = SafeAreaAddPadding::Area::Left;
        int32_t PrevValue = 0; // what the rule last applied, whole canvas units
    };

    SafeAreaAddPadding() = default;

    /// With its rules, so that the application at creation already uses them.
    explicit SafeAreaAddPadding(std::vector<Element> elements)
        : Elements(std::move(elements)) {}

    std::vector<Element> Elements; // applied in order
    engine::FloatRect PrevSafeArea;
    glm::ivec2 PrevScreenSize{0, 0};
    glm::vec2 PrevCanvasSize{0.0f};

    /// Applies the rules if the screen, the safe area or the canvas size changed since last time.
    void ApplySafeArea();

    /// The layout group on the same object (looked up once).
    engine::LayoutGroup* LayoutGroup();

    /// The object's own UI rect (looked up once).
    engine::UiRect* UiRect();

    /// The root canvas above the object.
    engine::Canvas* Canvas();

    /// The root canvas's UI rect (looked up once).
    engine::UiRect* CanvasUiRect();

protected:
    void OnCreate() override { ApplySafeArea(); }

    void OnUpdate() override { ApplySafeArea(); }

private:
    engine::Ref<engine::LayoutGroup> _LayoutGroup;
    engine::Ref<engine::UiRect> _UiRect;
    engine::Ref<engine::Canvas> _Canvas;
    engine::Ref<engine::UiRect> _CanvasUiRect;
    bool _reportedMissingParts = false;
};

} // namespace velmora
