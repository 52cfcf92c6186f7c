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
class UiRect;
} // namespace engine

namespace velmora {

/// Keeps its UI rect clear of the screen's unsafe margins (notches, system bars): each rule adds
/// or subtracts one safe-area inset, converted to canvas units, to one quantity of the rect. It
/// applies when created and again in every frame in which the screen size, the safe area or the
/// root canvas's size changed; each rule first takes back what it applied last time, so the rect
/// always carries exactly the current insets on top of its own layout. Must sit below a canvas.
class SafeAreaAdd final : public engine::Component {
public:
    /// The quantity a rule changes (through the UiRectExtension adder of the same name).
    enum class Position : int32_t {
        X = 0,
        Y = 1,
        Width = 2,
        Height = 3,
        Left = 4,
        Right = 5,
        Bottom = 6,
        Top = 7,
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
        SafeAreaAdd::Position Position = SafeAreaAdd::Position::X;
        SafeAreaAdd::Operate Operate = SafeAreaAdd::Operate::Add;
        SafeAreaAdd::Area Area = SafeAreaAdd::Area::Left;
        float PrevValue = 0.0f; // what the rule last applied, canvas units
    };

    SafeAreaAdd() = default;

    /// With its rules, so that the application at creation already uses them.
    explicit SafeAreaAdd(std::vector<Element> elements)
        : Elements(std::move(elements)) {}

    std::vector<Element> Elements; // applied in order
    engine::FloatRect PrevSafeArea;
    glm::ivec2 PrevScreenSize{0, 0};
    glm::vec2 PrevCanvasSize{0.0f};

    /// Applies the rules if the screen, the safe area or the canvas size changed since last time.
    void ApplySafeArea();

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
    engine::Ref<engine::UiRect> _UiRect;
    engine::Ref<engine::Canvas> _Canvas;
    engine::Ref<engine::UiRect> _CanvasUiRect;
    bool _reportedMissingCanvas = false;
};

} // namespace velmora
