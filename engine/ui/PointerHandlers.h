#pragma once

#include "engine/input/PointerEventData.h"

namespace engine {

// Interfaces a component implements to hear of pointer events on its UI object. The event system
// sends each event to the first component, from the hit graphic's object up through its ancestor
// rects, that implements the interface; handlers run on the main thread.

/// A pointer went down over the object.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& event) = 0;
};

/// The pointer that went down over the object went up, wherever it is now.
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& event) = 0;
};

/// The pointer that went down over the object moved while down.
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& event) = 0;
};

/// A pointer went down and up over the same click handler.
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& event) = 0;
};

} // namespace engine
