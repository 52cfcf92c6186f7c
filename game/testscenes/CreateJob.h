#pragma once

#include "engine/scene/Component.h"

#include <span>

namespace game {

/// An experiment: when it starts, chains two jobs on a one-element buffer (the first writes 5,
/// the second adds 1), waits for them and logs the result, 6.
class CreateJob final : public engine::Component {
public:
    /// Writes a into the buffer.
    struct MyJob {
        float a = 0.0f;
        std::span<float> result;

        void Execute() const { result[0] = a; }
    };

    /// Adds one to what the buffer holds.
    struct AnotherJob {
        std::span<float> result;

        void Execute() const { result[0] = result[0] + 1.0f; }
    };

protected:
    void OnCreate() override;
};

} // namespace game
