#pragma once

#include "engine/scene/Object.h"

namespace engine {
class Canvas;
class Component;
} // namespace engine

namespace velmora {

/// The root-canvas lookup for any scene component, beside the other component extensions (kept
/// apart from ComponentExtension so that the core library does not depend on the UI).
class CanvasExtension {
public:
    /// The root canvas above the component's object (its own canvas, or the nearest one on an
    /// ancestor rect, and that canvas's root), kept in the caller's field: searched for only
    /// when the field is empty, destroyed or holds a nested canvas. Empty when there is none.
    static engine::Ref<engine::Canvas>& GetRootCanvas(const engine::Component& component,
                                                      engine::Ref<engine::Canvas>& instance);
};

} // namespace velmora
