#include "engine/physics/granular/GrainShape.h"

#include <fmt/format.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine::granular {

namespace {

constexpr float TINY = 1.0e-12f;

// [Planes]

// The face whose plane a point moving from `from` to p entered last on its way through the solid
// of planes, when the way passes through it at all (-1 when it does not): a grain that went
// through a thin sheet in one substep is sent back out of the face it went in by.
template <class PlaneAt>
int FindPassedFace(int count, PlaneAt planeAt, glm::vec3 p, glm::vec3 from) {
    float enter = 0.0f;
    float leave = 1.0f;
    int entered = -1;
    for (int f = 0; f < count; ++f) {
        const auto [normal, offset] = planeAt(f);
        const float before = glm::dot(normal, from) - offset;
        const float now = glm::dot(normal, p) - offset;
        if (before > 0.0f && now > 0.0f) {
            return -1; // the whole way lies in front of this face
        }
        if (before > 0.0f) {
            const float t = before / (before - now);
            if (t > enter || entered < 0) {
                enter = std::max(enter, t);
                entered = f;
            }
        } else if (now > 0.0f) {
            leave = std::min(leave, before / (before - now));
        }
    }
    return entered >= 0 && enter <= leave ? entered : -1;
}

// The face that a point moving from `from` to p crossed last, among planes that p is inside:
// the greatest crossing time over the planes that `from` was outside of; the nearest plane when
// `from` was inside them all.
template <class PlaneAt>
int PickEntryFace(int count, PlaneAt planeAt, glm::vec3 p, glm::vec3 from) {
    int entered = -1;
    float latest = -1.0f;
    int nearest = 0;
    float nearestDistance = -std::numeric_limits<float>::max();
    for (int f = 0; f < count; ++f) {
        const auto [normal, offset] = planeAt(f);
        const float now = glm::dot(normal, p) - offset;
        const float before = glm::dot(normal, from) - offset;
        if (now > nearestDistance) {
            nearestDistance = now;
            nearest = f;
        }
        if (before > 0.0f) {
            const float t = before / (before - now);
            if (t > latest) {
                latest = t;
                entered = f;
            }
        }
    }
    return entered >= 0 ? entered : nearest;
}

struct Plane {
    glm::vec3 Normal;
    float Offset;
};

SurfacePoint OnPlane(glm::vec3 p, Plane plane) {
    const float distance = glm::dot(plane.Normal, p) - plane.Offset;
    return {p - plane.Normal * distance, plane.Normal, distance};
}

// [Box]

Plane BoxPlane(glm::vec3 half, int face) {
    glm::vec3 normal(0.0f);
    const int axis = face / 2;
    normal[axis] = face % 2 == 0 ? 1.0f : -1.0f;
    return {normal, half[axis]};
}

// p and from relative to the box's centre.
SurfacePoint CentredBoxSurface(glm::vec3 half, glm::vec3 p, glm::vec3 from) {
    const glm::vec3 clamped = glm::clamp(p, -half, half);
    const glm::vec3 out = p - clamped;
    const float outside = glm::dot(out, out);
    const auto plane = [half](int f) {
        return BoxPlane(half, f);
    };
    if (outside > TINY) {
        if (const int passed = FindPassedFace(6, plane, p, from); passed >= 0) {
            return OnPlane(p, BoxPlane(half, passed));
        }
        const float distance = std::sqrt(outside);
        return {clamped, out / distance, distance};
    }
    const int face = PickEntryFace(6, plane, p, from);
    return OnPlane(p, BoxPlane(half, face));
}

SurfacePoint BoxSurface(const GrainShape& shape, glm::vec3 p, glm::vec3 from) {
    SurfacePoint surface =
        CentredBoxSurface(shape.HalfExtents, p - shape.Centre, from - shape.Centre);
    surface.Point += shape.Centre;
    return surface;
}

// [Round shapes]

// Away from a core point; a point on the core itself goes back the way it came, else up.
SurfacePoint RoundSurface(glm::vec3 p, glm::vec3 core, float radius, glm::vec3 from) {
    glm::vec3 out = p - core;
    float length = std::sqrt(glm::dot(out, out));
    if (length <= TINY) {
        out = from - core;
        length = std::sqrt(glm::dot(out, out));
        if (length <= TINY) {
            out = glm::vec3(0.0f, 1.0f, 0.0f);
            length = 1.0f;
        }
        const glm::vec3 normal = out / length;
        return {core + normal * radius, normal, -radius};
    }
    const glm::vec3 normal = out / length;
    return {core + normal * radius, normal, length - radius};
}

// [Hull]

glm::vec3 NearestOnSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 edge = b - a;
    const float length2 = glm::dot(edge, edge);
    const float t = length2 > TINY ? std::clamp(glm::dot(p - a, edge) / length2, 0.0f, 1.0f) : 0.0f;
    return a + edge * t;
}

// The nearest point of a face polygon to p, which lies outside the face's plane.
glm::vec3 NearestOnFace(const GrainShape& shape, const HullFace& face, glm::vec3 p) {
    const glm::vec3 onPlane = p - face.Normal * (glm::dot(face.Normal, p) - face.Offset);
    bool inside = true;
    for (uint32_t k = 0; k < face.Count && inside; ++k) {
        const glm::vec3 a = shape.Corners[face.First + k];
        const glm::vec3 b = shape.Corners[face.First + (k + 1) % face.Count];
        inside = glm::dot(glm::cross(b - a, onPlane - a), face.Normal) >= 0.0f;
    }
    if (inside) {
        return onPlane;
    }
    glm::vec3 best = shape.Corners[face.First];
    float bestDistance = std::numeric_limits<float>::max();
    for (uint32_t k = 0; k < face.Count; ++k) {
        const glm::vec3 a = shape.Corners[face.First + k];
        const glm::vec3 b = shape.Corners[face.First + (k + 1) % face.Count];
        const glm::vec3 q = NearestOnSegment(p, a, b);
        const float d = glm::dot(p - q, p - q);
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

SurfacePoint HullSurface(const GrainShape& shape, glm::vec3 p, glm::vec3 from) {
    const auto plane = [&shape](int f) {
        const HullFace& hull = shape.Faces[static_cast<size_t>(f)];
        return Plane{hull.Normal, hull.Offset};
    };
    const int faces = static_cast<int>(shape.Faces.size());
    if (const int passed = FindPassedFace(faces, plane, p, from); passed >= 0) {
        return OnPlane(p, plane(passed)); // through and out the other side, or still inside
    }
    // Outside: the nearest point lies on a face whose plane p is in front of.
    glm::vec3 nearest{0.0f};
    float nearestDistance = std::numeric_limits<float>::max();
    for (const HullFace& face : shape.Faces) {
        if (glm::dot(face.Normal, p) - face.Offset <= 0.0f) {
            continue;
        }
        const glm::vec3 q = NearestOnFace(shape, face, p);
        const float d = glm::dot(p - q, p - q);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = q;
        }
    }
    if (nearestDistance < std::numeric_limits<float>::max()) {
        const float distance = std::sqrt(nearestDistance);
        if (distance > TINY) {
            return {nearest, (p - nearest) / distance, distance};
        }
    }
    return OnPlane(p, plane(PickEntryFace(faces, plane, p, from)));
}

// Orders a face's corners counterclockwise about its normal, with cross products only (no
// trigonometry, so every machine orders them alike).
void OrderCorners(std::vector<glm::vec3>& corners, glm::vec3 normal) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& c : corners) {
        centre += c;
    }
    centre /= static_cast<float>(corners.size());
    const glm::vec3 u = glm::normalize(corners[0] - centre);
    const glm::vec3 w = glm::cross(normal, u);
    const auto half = [&](glm::vec3 c) {
        const float y = glm::dot(c - centre, w);
        const float x = glm::dot(c - centre, u);
        return y > 0.0f || (y == 0.0f && x > 0.0f) ? 0 : 1;
    };
    std::sort(corners.begin(), corners.end(), [&](glm::vec3 a, glm::vec3 b) {
        const int ha = half(a);
        const int hb = half(b);
        if (ha != hb) {
            return ha < hb;
        }
        const glm::vec2 pa(glm::dot(a - centre, u), glm::dot(a - centre, w));
        const glm::vec2 pb(glm::dot(b - centre, u), glm::dot(b - centre, w));
        return pa.x * pb.y - pa.y * pb.x > 0.0f;
    });
}

bool SamePlane(const HullFace& face, glm::vec3 normal, float offset, float tolerance) {
    return glm::dot(face.Normal, normal) > 1.0f - 1.0e-4f
           && std::abs(face.Offset - offset) <= tolerance;
}

// The faces of the hull of points, by testing every triple for a plane with all points behind it.
void BuildHull(std::span<const glm::vec3> points, GrainShape& out) {
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    for (const glm::vec3& p : points) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    const float tolerance = 1.0e-5f * std::max(1.0f, glm::length(high - low));
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            for (size_t k = j + 1; k < n; ++k) {
                glm::vec3 normal = glm::cross(points[j] - points[i], points[k] - points[i]);
                const float length = glm::length(normal);
                if (length <= tolerance * tolerance) {
                    continue;
                }
                normal /= length;
                float offset = glm::dot(normal, points[i]);
                bool front = false;
                bool back = false;
                for (const glm::vec3& p : points) {
                    const float s = glm::dot(normal, p) - offset;
                    front = front || s > tolerance;
                    back = back || s < -tolerance;
                }
                if (front && back) {
                    continue;
                }
                if (front) {
                    normal = -normal;
                    offset = -offset;
                }
                const bool known = std::any_of(out.Faces.begin(), out.Faces.end(), [&](auto& f) {
                    return SamePlane(f, normal, offset, tolerance);
                });
                if (known) {
                    continue;
                }
                std::vector<glm::vec3> corners;
                for (const glm::vec3& p : points) {
                    if (std::abs(glm::dot(normal, p) - offset) <= tolerance) {
                        corners.push_back(p);
                    }
                }
                OrderCorners(corners, normal);
                out.Faces.push_back({normal, offset, static_cast<uint32_t>(out.Corners.size()),
                                     static_cast<uint32_t>(corners.size())});
                out.Corners.insert(out.Corners.end(), corners.begin(), corners.end());
            }
        }
    }
    out.Low = low;
    out.High = high;
}

// A hull whose six faces look along its own axes is a box off its centre: solved as one, it costs
// a clamp instead of a walk over faces and edges (the paper is such a hull).
void MakeBoxIfAligned(GrainShape& shape) {
    if (shape.Faces.size() != 6) {
        return;
    }
    for (const HullFace& face : shape.Faces) {
        const glm::vec3 n = glm::abs(face.Normal);
        const float largest = std::max({n.x, n.y, n.z});
        if (largest < 1.0f - 1.0e-6f) {
            return;
        }
    }
    shape.Kind = ColliderShape::Box;
    shape.Centre = (shape.Low + shape.High) * 0.5f;
    shape.HalfExtents = (shape.High - shape.Low) * 0.5f;
    shape.Faces.clear();
    shape.Corners.clear();
}

} // namespace

std::string MakeGrainShape(const Collider& collider, std::span<const glm::vec3> hull,
                           GrainShape& out) {
    out = GrainShape{};
    out.Kind = collider.Shape;
    switch (collider.Shape) {
        case ColliderShape::Box:
            out.HalfExtents = collider.HalfExtents;
            out.Low = -collider.HalfExtents;
            out.High = collider.HalfExtents;
            return {};
        case ColliderShape::Sphere:
            out.Radius = collider.Radius;
            out.Low = glm::vec3(-collider.Radius);
            out.High = glm::vec3(collider.Radius);
            return {};
        case ColliderShape::Capsule:
            out.Radius = collider.Radius;
            out.HalfHeight = collider.HalfHeight;
            out.High =
                glm::vec3(collider.Radius, collider.Radius + collider.HalfHeight, collider.Radius);
            out.Low = -out.High;
            return {};
        case ColliderShape::ConvexMesh: {
            if (hull.size() > MAX_HULL_POINTS) {
                return fmt::format("sand meets convex meshes of at most {} points, this one has {}",
                                   MAX_HULL_POINTS, hull.size());
            }
            BuildHull(hull, out);
            if (out.Faces.size() < 4) {
                return "its convex mesh encloses no volume";
            }
            MakeBoxIfAligned(out);
            return {};
        }
    }
    return "its shape is unknown";
}

SurfacePoint FindSurface(const GrainShape& shape, glm::vec3 p, glm::vec3 from) {
    switch (shape.Kind) {
        case ColliderShape::Box:
            return BoxSurface(shape, p, from);
        case ColliderShape::Sphere:
            return RoundSurface(p, glm::vec3(0.0f), shape.Radius, from);
        case ColliderShape::Capsule: {
            const glm::vec3 core(0.0f, std::clamp(p.y, -shape.HalfHeight, shape.HalfHeight), 0.0f);
            return RoundSurface(p, core, shape.Radius, from);
        }
        case ColliderShape::ConvexMesh:
            return HullSurface(shape, p, from);
    }
    return {p, glm::vec3(0.0f, 1.0f, 0.0f), 0.0f};
}

} // namespace engine::granular
