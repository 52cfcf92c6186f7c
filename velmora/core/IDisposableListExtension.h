#pragma once

#include "engine/reactive/Disposable.h"
#include "velmora/core/IDisposableList.h"

namespace velmora {

/// Operations on an owner of disposables.
class IDisposableListExtension {
public:
    /// Appends the disposable to the owner's list.
    static void AddDisposableList(IDisposableList& owner, engine::DisposablePtr disposable);

    /// Disposes every element in the order added, then empties the list.
    // If a Dispose throws, the exception propagates and the list keeps every element.
    static void DisposeAll(IDisposableList& owner);
};

} // namespace velmora
