#pragma once

#include "engine/scene/Asset.h"

/// Base of data assets that have one program-wide instance (see Singleton<T>).
class SingletonBase : public engine::Asset {
public:
    /// Runs on the instance each time Singleton<T>::Instance fills its static.
    virtual void Initialize() {}

protected:
    SingletonBase() = default;
};

/// Gives a data-asset class one program-wide instance: a loaded asset of the class, or a new one
/// made on first use. Main thread only.
template <class T>
class Singleton : public SingletonBase {
public:
    /// The instance; finds or creates it (then calls Initialize) while the static is empty.
    static T* Instance() {
        if (!_instance) {
            engine::AssetStore& assets = engine::AssetStore::Get();
            _instance = assets.FindLoaded<T>();
            if (!_instance) {
                _instance = &assets.Create<T>();
            }
            _instance->Initialize();
        }
        return _instance.Get();
    }

protected:
    Singleton() = default;

private:
    static inline engine::Ref<T> _instance;
};
