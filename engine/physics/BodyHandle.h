#pragma once

#include <cstdint>

namespace engine {

/// Names a body of a PhysicsWorld: a slot and the slot's generation when the body was made. The
/// default handle is null; a destroyed body's handles are stale for good.
struct BodyHandle {
    int32_t Index = -1;
    uint32_t Generation = 0;

    bool IsNull() const { return Index < 0; }

    friend bool operator==(BodyHandle, BodyHandle) = default;
};

} // namespace engine
