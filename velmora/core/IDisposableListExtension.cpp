#include "velmora/core/IDisposableListExtension.h"

#include <utility>
#include <vector>

namespace velmora {

void IDisposableListExtension::AddDisposableList(IDisposableList& owner,
                                                 engine::DisposablePtr disposable) {
    owner.ListDisposable().push_back(std::move(disposable));
}

void IDisposableListExtension::DisposeAll(IDisposableList& owner) {
    std::vector<engine::DisposablePtr>& list = owner.ListDisposable();
    // By index and with the size read each time: a Dispose may add to this list (what it adds is
    // disposed too) or clear it, and either would invalidate an iterator.
    for (size_t i = 0; i < list.size(); ++i) {
        // Held here so the element outlives its own Dispose even if that removes it from the list.
        const engine::DisposablePtr disposable = list[i];
        if (disposable != nullptr) {
            disposable->Dispose();
        }
    }
    list.clear();
}

} // namespace velmora
