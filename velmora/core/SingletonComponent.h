#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/SceneRegistry.h"
#include "velmora/core/Log.h"
#include "velmora/core/TypeName.h"

namespace velmora {

/// Logged when a scene holds no component of the type asked for: "there is no scene object with
/// this component attached".
inline constexpr const char* SINGLETON_MISSING_SENTENCE =
    "このコンポーネントが付いたシーンオブジェクトがありません";

/// Gives a scene component one program-wide instance reached through Instance(). This copy does
/// not register itself: a deriving class calls CheckInstance where it sees fit. Main thread only,
/// except that reading a filled Instance (a static read and a liveness test) is safe anywhere.
template <class T>
class SingletonComponent : public engine::Component {
public:
    /// The instance: the registered component, else the first active one in the open scenes;
    /// null (after an error line in the log) when there is none.
    static T* Instance() {
        if (!instance) {
            instance = engine::SceneRegistry::Get().FindFirstObjectOfType<T>();
            if (!instance) {
                VEL_LOG_ERROR("Singleton", "{} {}", FullTypeName<T>(), SINGLETON_MISSING_SENTENCE);
            }
        }
        return instance.Get();
    }

protected:
    SingletonComponent() = default;

    /// Registers this component as the instance, or destroys it (the component alone) when
    /// another one already is. True when this is the instance.
    bool CheckInstance() {
        if (!instance) {
            instance = static_cast<T*>(this);
            return true;
        }
        if (Instance() == this) {
            return true;
        }
        engine::Destroy(*this);
        return false;
    }

private:
    static inline engine::Ref<T> instance;
};

} // namespace velmora
