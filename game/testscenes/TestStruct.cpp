/*
 * Compares how four kinds of value behave when copied: a span, a shared vector of floats, a plain
 * struct and a shared vector of structs. OnCreate logs an original and its copy, passes the
 * original to the matching Func overload, which writes 345 and logs again, then logs the pair once
 * more to show whether the write reached the caller.
 */
#include "game/testscenes/TestStruct.h"

#include "velmora/core/Log.h"

namespace game {

namespace {

constexpr const char* CATEGORY = "TestStruct";

void LogPair(float original, float copy) {
    VEL_LOG_INFO(CATEGORY, "Original:{}", original);
    VEL_LOG_INFO(CATEGORY, "Copy:{}", copy);
}

} // namespace

void TestStruct::Func(std::span<float> org) {
    const std::span<float> copy = org;
    org[0] = 345.0f;
    // Built after the write, yet a job built before it reads 345 as well, because both view the
    // same float.
    const NativeJob job{org};
    LogPair(org[0], copy[0]);
    VEL_LOG_INFO(CATEGORY, "NativeJob:{}", job.result[0]);
}

void TestStruct::Func(const std::shared_ptr<std::vector<float>>& org) {
    // Copies the pointer, not the vector, so the write below shows through both names.
    const std::shared_ptr<std::vector<float>> copy = org;
    (*org)[0] = 345.0f;
    const PrimitiveJob job{org};
    LogPair((*org)[0], (*copy)[0]);
    VEL_LOG_INFO(CATEGORY, "PrimitiveJob:{}", (*job.result)[0]);
}

// Taken by value: the write changes this parameter alone, so the log reads 345 for org and 234 for
// copy, and the caller's struct keeps 234.
void TestStruct::Func(StructFloat org) {
    const StructFloat copy = org;
    org.result = 345.0f;
    LogPair(org.result, copy.result);
}

// The struct is reached through a shared vector here, so unlike the overload above, both names and
// the caller see 345.
void TestStruct::Func(const std::shared_ptr<std::vector<StructFloat>>& org) {
    const std::shared_ptr<std::vector<StructFloat>> copy = org;
    (*org)[0].result = 345.0f;
    LogPair((*org)[0].result, (*copy)[0].result);
}

void TestStruct::OnCreate() {
    {
        std::vector<float> buffer(1, 234.0f); // released after step 3
        const std::span<float> org = buffer;
        const std::span<float> copy = org;
        const NativeJob job{org};
        LogPair(org[0], copy[0]);
        VEL_LOG_INFO(CATEGORY, "NativeJob:{}", job.result[0]);
        Func(org);
        // Now 345 for both, where the pair before the call read 234.
        LogPair(org[0], copy[0]);
        VEL_LOG_INFO(CATEGORY, "NativeJob:{}", job.result[0]);
    }
    {
        const auto org = std::make_shared<std::vector<float>>(1, 234.0f);
        const auto copy = org;
        const PrimitiveJob job{org};
        LogPair((*org)[0], (*copy)[0]);
        VEL_LOG_INFO(CATEGORY, "PrimitiveJob:{}", (*job.result)[0]);
        Func(org);
        LogPair((*org)[0], (*copy)[0]);
        VEL_LOG_INFO(CATEGORY, "PrimitiveJob:{}", (*job.result)[0]);
    }
    VEL_LOG_INFO(CATEGORY, "Struct");
    {
        const StructFloat org{234.0f};
        StructFloat copy = org;
        copy.result = 1.0f;
        LogPair(org.result, copy.result);
        Func(org);
        // Still 234 and 1, the same as before the call.
        LogPair(org.result, copy.result);
    }
    VEL_LOG_INFO(CATEGORY, "Struct Array");
    {
        const auto org = std::make_shared<std::vector<StructFloat>>(1, StructFloat{234.0f});
        const auto copy = org;
        LogPair((*org)[0].result, (*copy)[0].result);
        Func(org);
        LogPair((*org)[0].result, (*copy)[0].result);
    }
}

} // namespace game
