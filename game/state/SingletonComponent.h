#pragma once

#include "velmora/core/SingletonComponent.h"

namespace game {

/// The game's scene-component singleton: the library's holder plus registration at creation, so
/// the first component of type T to be created becomes the instance and later ones are destroyed.
/// A deriving class that overrides OnCreate must call this one.
template <class T>
class SingletonComponent : public velmora::SingletonComponent<T> {
protected:
    SingletonComponent() = default;

    void OnCreate() override { this->CheckInstance(); }
};

} // namespace game
