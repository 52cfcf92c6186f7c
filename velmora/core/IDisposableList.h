#pragma once

#include "engine/reactive/Disposable.h"

#include <vector>

namespace velmora {

/// An object that owns disposables (its subscriptions, above all) and ends them together.
class IDisposableList {
public:
    virtual ~IDisposableList() = default;

    /// The disposables this object owns, first added first.
    virtual std::vector<engine::DisposablePtr>& ListDisposable() = 0;
};

} // namespace velmora
