#pragma once

#include "engine/scene/Component.h"

#include <memory>
#include <span>
#include <vector>

namespace game {

/// An experiment: shows, in the log, which kinds of value share their data when copied or passed
/// to a function: a buffer handle and an array do, a plain struct does not.
class TestStruct final : public engine::Component {
public:
    /// Holds a buffer handle: copies share the buffer.
    struct NativeJob {
        std::span<float> result;
    };

    /// Holds an array by reference: copies share the array.
    struct PrimitiveJob {
        std::shared_ptr<std::vector<float>> result;
    };

    /// Holds a float: copies are independent.
    struct StructFloat {
        float result = 0.0f;
    };

protected:
    void OnCreate() override;

private:
    static void Func(std::span<float> org);
    static void Func(const std::shared_ptr<std::vector<float>>& org);
    static void Func(StructFloat org);
    static void Func(const std::shared_ptr<std::vector<StructFloat>>& org);
};

} // namespace game
