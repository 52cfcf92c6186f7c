#pragma once

#include "engine/scene/Object.h"

#include <memory>
#include <vector>

namespace engine {

/// Base of data assets: plain records of content (stage lists, settings) that live outside any
/// scene, owned by the AssetStore.
class Asset : public Object {
public:
    ~Asset() override = default;

protected:
    Asset() = default;
};

/// The loaded data assets of the process. Main thread only.
class AssetStore {
public:
    static AssetStore& Get();

    /// Makes a new asset of class T; the store owns it.
    template <class T, class... Args>
    T& Create(Args&&... args) {
        auto asset = std::make_unique<T>(std::forward<Args>(args)...);
        T& created = *asset;
        _assets.push_back(std::move(asset));
        return created;
    }

    /// The first loaded asset whose class is T (or derives from it), or null.
    template <class T>
    T* FindLoaded() const {
        for (const auto& asset : _assets) {
            if (auto* typed = dynamic_cast<T*>(asset.get())) {
                return typed;
            }
        }
        return nullptr;
    }

    /// Destroys the asset now; references to it test as null from then on.
    void Destroy(Asset& asset);

    /// Destroys every asset (shutdown and tests).
    void Clear() { _assets.clear(); }

    int Count() const { return static_cast<int>(_assets.size()); }

private:
    std::vector<std::unique_ptr<Asset>> _assets;
};

} // namespace engine
