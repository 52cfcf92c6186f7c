#pragma once

// Four floats worked on at once, for the grain solver's inner loops: vector types of the compiler
// (SSE on desktops, NEON on phones), with nothing but the operations IEEE rounds exactly (add,
// subtract, multiply, divide, square root) and selections, so that each lane gives the same bits
// as the scalar expression it stands for, on every machine.

#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace engine::granular::lanes {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16))); // masks: all bits set or none

inline F4 Splat(float value) {
    return F4{value, value, value, value};
}

/// Where mask is set, a; elsewhere b.
inline F4 Select(I4 mask, F4 a, F4 b) {
    return reinterpret_cast<F4>((mask & reinterpret_cast<I4>(a))
                                | (~mask & reinterpret_cast<I4>(b)));
}

/// value where mask is set, else 0 (also for a value that is not a number).
inline F4 Keep(I4 mask, F4 value) {
    return reinterpret_cast<F4>(mask & reinterpret_cast<I4>(value));
}

/// As std::min and std::max, lane by lane.
inline F4 Min(F4 a, F4 b) {
    return Select(b < a, b, a);
}

inline F4 Max(F4 a, F4 b) {
    return Select(a < b, b, a);
}

/// As std::clamp, lane by lane.
inline F4 Clamp(F4 value, F4 low, F4 high) {
    return Select(value < low, low, Select(high < value, high, value));
}

inline bool Any(I4 mask) {
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

inline F4 Sqrt(F4 value) {
#if defined(__SSE__)
    return reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(value)));
#elif defined(__ARM_NEON) && defined(__aarch64__)
    return vsqrtq_f32(value);
#else
    return F4{std::sqrt(value[0]), std::sqrt(value[1]), std::sqrt(value[2]), std::sqrt(value[3])};
#endif
}

/// The four lanes added in a fixed order.
inline float Sum(F4 value) {
    return (value[0] + value[1]) + (value[2] + value[3]);
}

/// Four vectors, one a lane.
struct V4 {
    F4 X;
    F4 Y;
    F4 Z;
};

inline V4 Splat(glm::vec3 v) {
    return {Splat(v.x), Splat(v.y), Splat(v.z)};
}

inline V4 operator+(const V4& a, const V4& b) {
    return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}

inline V4 operator-(const V4& a, const V4& b) {
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}

inline V4 operator*(const V4& a, F4 s) {
    return {a.X * s, a.Y * s, a.Z * s};
}

inline F4 Dot(const V4& a, const V4& b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

inline V4 Cross(const V4& a, const V4& b) {
    return {a.Y * b.Z - b.Y * a.Z, a.Z * b.X - b.Z * a.X, a.X * b.Y - b.X * a.Y};
}

inline V4 Keep(I4 mask, const V4& v) {
    return {Keep(mask, v.X), Keep(mask, v.Y), Keep(mask, v.Z)};
}

inline V4 Select(I4 mask, const V4& a, const V4& b) {
    return {Select(mask, a.X, b.X), Select(mask, a.Y, b.Y), Select(mask, a.Z, b.Z)};
}

inline glm::vec3 Sum(const V4& v) {
    return {Sum(v.X), Sum(v.Y), Sum(v.Z)};
}

} // namespace engine::granular::lanes
