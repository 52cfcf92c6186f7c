#pragma once

#include "engine/reactive/Disposable.h"
#include "velmora/core/IDisposableList.h"

#include <concepts>
#include <memory>

namespace velmora {

/// Operations on a single disposable.
class DisposableExtension {
public:
    /// Adds the disposable to the owner's list and returns it, still typed, to end a call chain.
    template <class D>
    static std::shared_ptr<D>
    AddTo(std::shared_ptr<D> disposable,
          IDisposableList& owner) requires std::derived_from<D, engine::IDisposable> {
        owner.ListDisposable().push_back(disposable);
        return disposable;
    }
};

} // namespace velmora
