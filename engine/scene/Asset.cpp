/*
 * Provides the process-wide asset store, made on first use, and destroys single assets by address.
 */
#include "engine/scene/Asset.h"

#include <algorithm>

namespace engine {

AssetStore& AssetStore::Get() {
    static AssetStore store;
    return store;
}

void AssetStore::Destroy(Asset& asset) {
    std::erase_if(_assets, [&asset](const auto& owned) { return owned.get() == &asset; });
}

} // namespace engine
