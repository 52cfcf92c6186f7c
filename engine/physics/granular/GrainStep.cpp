// The step of the grain solver: substeps of prediction, contacts and Jacobi passes, then spin.

#include "engine/jobs/JobSystem.h"
#include "engine/physics/granular/GrainSolver.h"
#include "engine/physics/granular/GrainSolverState.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine::granular {

namespace {

constexpr float TINY = 1.0e-12f;
constexpr int GRAINS_PER_JOB = 256;
constexpr size_t SERIAL_BELOW = 1024;
constexpr int TURN_SUBSTEPS = 4;
// Grains meeting this fast or faster share an impact evenly, in units per second.
constexpr float IMPACT_SPEED = 2.0f;
constexpr float MAX_SPIN = 400.0f; // radians per second: a grain rolling at 10 units a second

template <class Body>
void ForEachGrain(size_t count, const Body& body) {
    if (count < SERIAL_BELOW) {
        for (size_t i = 0; i < count; ++i) {
            body(i); // a pour's few hundred grains: a loop costs less than handing them out
        }
        return;
    }
    JobSystem::ParallelFor(static_cast<int>(count), GRAINS_PER_JOB, [&body](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            body(static_cast<size_t>(i));
        }
    });
}

FramePose Between(const BodyPose& from, const BodyPose& to, float t) {
    glm::quat target = to.Rotation;
    if (glm::dot(from.Rotation, target) < 0.0f) {
        target = -target;
    }
    FramePose pose;
    pose.Position = from.Position + (to.Position - from.Position) * t;
    pose.Rotation = glm::normalize(from.Rotation * (1.0f - t) + target * t);
    pose.Inverse = glm::conjugate(pose.Rotation);
    return pose;
}

// A contact as the Jacobi passes see it: how far to push the grain out along Normal, and how
// the surface it touches moved (and turned) over the substep at the point of contact.
struct Touch {
    glm::vec3 Normal{0.0f}; // towards the grain
    float Depth = 0.0f;     // 0: not touching
    float Before = 0.0f;    // how deep they were into each other at the start of the substep
    float Pushed = 0.0f;    // how much of Depth the other side's own motion made
    glm::vec3 SurfaceMoved{0.0f};
    glm::vec3 SurfaceTurned{0.0f}; // rotation vector of the other side over the substep
};

// How two spheres that are reach apart at most part: the normal and the distance to move d (the
// offset between their centres now) along it. From the side they met on: when they were apart
// at the start of the substep (d0), the normal is where they first touched, so a fast grain that
// sank deep in one substep is stopped, not turned aside.
// Inlined: called for every contact of every pass, where a call costs as much as the work.
[[gnu::always_inline]] inline Touch Separate(glm::vec3 d, glm::vec3 d0, float reach) {
    const float distance2 = glm::dot(d, d);
    if (distance2 >= reach * reach || distance2 <= TINY) {
        return {};
    }
    const float distance = std::sqrt(distance2);
    const float start2 = glm::dot(d0, d0);
    if (start2 <= reach * reach) {
        return {d / distance, reach - distance, reach - std::sqrt(start2)};
    }
    // The first touch along the way from d0 to d: |d0 + t (d - d0)| = reach.
    const glm::vec3 way = d - d0;
    const float a = glm::dot(way, way);
    const float b = glm::dot(d0, way);
    const float c = start2 - reach * reach;
    const float t = (-b - std::sqrt(std::max(b * b - a * c, 0.0f))) / a;
    const glm::vec3 touch = d0 + way * std::clamp(t, 0.0f, 1.0f);
    const glm::vec3 normal = touch / std::sqrt(glm::dot(touch, touch));
    // Along the normal until they are reach apart: |d + s n| = reach.
    const float along = glm::dot(d, normal);
    const float s = -along + std::sqrt(std::max(along * along - (distance2 - reach * reach), 0.0f));
    return {normal, s};
}

// The small rotation that takes from to to, as a vector (axis times angle).
glm::vec3 TurnBetween(const glm::quat& from, const glm::quat& to) {
    glm::quat delta = to * glm::conjugate(from);
    if (delta.w < 0.0f) {
        delta = -delta;
    }
    return 2.0f * glm::vec3(delta.x, delta.y, delta.z);
}

// What one contact asks of a grain: a move and a turn. Shift is the part of the move that must
// not become speed: undoing an overlap the grains already had (or grains made inside each other
// would fly apart), and giving way to a surface that moves into the grain (or the turning paper
// would fling its sand). Drag is the part that friction with a surface gives.
struct Push {
    glm::vec3 Move{0.0f};
    glm::vec3 Turn{0.0f};
    glm::vec3 Shift{0.0f};
    glm::vec3 Drag{0.0f};
};

// A solid sphere's inertia is 2/5 m r^2: a push at its rim turns it 5/2 times as readily as it
// moves it.
constexpr float TURN_EASE = 2.5f;

// The correction of one contact for a grain of radius r at x (from x0 this substep), turned by
// turn so far: the share of the normal push, and friction that takes away the slip of the two
// surfaces at the point of contact (statically while it is within mu times the depth), split
// between moving and turning the grain as their inertias ask. Rolling resistance takes away some
// of the turn relative to the other side. mine and theirs are the two inverse masses (theirs 0
// for a fixed side); share is this grain's part of the normal push.
[[gnu::always_inline]] inline Push Respond(const Touch& touch, glm::vec3 x, glm::vec3 x0,
                                           glm::vec3 turn, float r, float mine, float theirs,
                                           float share, glm::vec3 theirMove, glm::vec3 theirTurn,
                                           float rb, const GrainSettings& settings, float mu) {
    Push push;
    const glm::vec3 n = touch.Normal;
    push.Move = n * (touch.Depth * share);
    push.Shift = n * (std::min(touch.Depth, std::max(touch.Before, touch.Pushed)) * share);
    // Only what the grain itself pressed in holds it by friction: a surface that moves into a
    // grain carries it, it does not grip it harder.
    const float pressed = touch.Depth - touch.Pushed;
    // The slip of this grain's surface against theirs at the contact.
    const glm::vec3 slip =
        (x + push.Move - x0) + glm::cross(turn, -r * n) - theirMove - glm::cross(theirTurn, rb * n);
    const glm::vec3 tangent = slip - n * glm::dot(slip, n);
    const float length2 = glm::dot(tangent, tangent);
    const float weight = (1.0f + TURN_EASE) * (mine + theirs);
    if (length2 > TINY * TINY && weight > 0.0f) {
        const float length = std::sqrt(length2);
        // Coulomb's bound is on the push, mu times the normal one; the slip a push takes away is
        // larger by the turn it gives.
        const float held = mu * pressed * (1.0f + TURN_EASE);
        const float taken =
            length <= held ? length : std::min(settings.KineticShare * held, length);
        const glm::vec3 along = tangent / length;
        push.Drag = -along * (taken * mine / weight);
        push.Move += push.Drag;
        push.Turn += glm::cross(n, along) * (taken * TURN_EASE * mine / (weight * r));
    }
    // Rolling resistance: the turn relative to the other side, about axes in the contact plane.
    const glm::vec3 relative = turn - theirTurn;
    const glm::vec3 rolling = relative - n * glm::dot(relative, n);
    const float rolled2 = glm::dot(rolling, rolling);
    if (rolled2 > TINY * TINY && mine + theirs > 0.0f) {
        const float rolled = std::sqrt(rolled2);
        const float limit = TURN_EASE * settings.RollingResistance * pressed / r;
        push.Turn -= rolling * (std::min(rolled, limit) / rolled * mine / (mine + theirs));
    }
    return push;
}

} // namespace

void GrainSolver::Step(float dt) {
    State& state = *_state;
    const float step = std::min(dt, state.Settings.MaxStep);
    state.PrepareStep(step);
    if (!(step > 0.0f)) {
        return;
    }
    const int substeps = std::max(1, state.Settings.Grains.Substeps);
    const float h = step / static_cast<float>(substeps);
    for (int k = 0; k < substeps; ++k) {
        state.Substep(h, static_cast<float>(k) / static_cast<float>(substeps),
                      static_cast<float>(k + 1) / static_cast<float>(substeps));
    }
    state.TurnGrains(step);
    state.CheckFinite();
    state.MeasureActivity();
    state.CollectEvents();
    state.ChooseSleepers(step);
    state.CollectMoved();
    state.CommitSleepers();
    for (GrainCollider& collider : state.Colliders) {
        collider.StepPose = collider.Pose;
    }
    for (StuckGroup& group : state.Groups) {
        group.StepPose = group.Pose;
    }
}

// [Substep]

void GrainSolver::State::Substep(float h, float from, float to) {
    MoveWokenToAwake();
    for (const int32_t id : LiveColliders) {
        const GrainCollider& collider = Colliders[static_cast<size_t>(id)];
        ColliderFrom[static_cast<size_t>(id)] = Between(collider.StepPose, collider.Pose, from);
        ColliderTo[static_cast<size_t>(id)] = Between(collider.StepPose, collider.Pose, to);
    }
    for (const int32_t g : LiveGroups) {
        const StuckGroup& group = Groups[static_cast<size_t>(g)];
        GroupFrom[static_cast<size_t>(g)] = Between(group.StepPose, group.Pose, from);
        GroupTo[static_cast<size_t>(g)] = Between(group.StepPose, group.Pose, to);
    }
    for (const int32_t id : LiveColliders) {
        const auto c = static_cast<size_t>(id);
        ColliderTurn[c] = TurnBetween(ColliderFrom[c].Rotation, ColliderTo[c].Rotation);
    }
    for (const int32_t g : LiveGroups) {
        const auto k = static_cast<size_t>(g);
        GroupTurn[k] = TurnBetween(GroupFrom[k].Rotation, GroupTo[k].Rotation);
    }
    LastSubstep = h;
    const glm::vec3 gravity = Settings.Gravity;
    AwakeGrains& a = Awake;
    a.Turn.resize(a.Size());
    ForEachGrain(a.Size(), [&a, gravity, h](size_t i) {
        a.Previous[i] = a.Position[i];
        glm::vec3 v = a.Velocity[i] + gravity * (a.Gravity[i] * h);
        v *= std::max(0.0f, 1.0f - a.Damping[i] * h);
        a.Predicted[i] = v;
        a.Position[i] += v * h;
        a.Shift[i] = glm::vec3(0.0f);
        a.Drag[i] = glm::vec3(0.0f);
        a.Touching[i] = 0;
        a.Turn[i] = a.Spin[i] * h;
    });
    AwakeGrid.Build(a.Position, CellSize());
    FindContacts(h);
    QueueWakesFromContacts();
    Scratch.resize(a.Size());
    TurnScratch.resize(a.Size());
    for (int pass = 0; pass < std::max(1, Settings.Grains.Iterations); ++pass) {
        SolvePass({a.Position.data(), a.Turn.data()}, {Scratch.data(), TurnScratch.data()});
        a.Position.swap(Scratch);
        a.Turn.swap(TurnScratch);
    }
    UpdateVelocities(h);
}

void GrainSolver::State::FindContacts(float h) {
    const AwakeGrains& a = Awake;
    Contacts.resize(a.Size() * MAX_CONTACTS);
    ContactCount.resize(a.Size());
    HasWakes.resize(a.Size());
    const float margin = 1.0f + Settings.Grains.SearchMargin;
    const float wakeSpeed2 = Settings.WakeSpeed * Settings.WakeSpeed;
    WakeAhead.assign(a.Size(), -1);
    ForEachGrain(a.Size(), [this, &a, margin, wakeSpeed2, h](size_t i) {
        const glm::vec3 x = a.Position[i];
        const float r = a.Radius[i];
        const bool fast = glm::dot(a.Predicted[i], a.Predicted[i]) > wakeSpeed2;
        Contact* list = &Contacts[i * MAX_CONTACTS];
        int count = 0;
        bool wakesAny = false;
        const auto add = [&](Contact contact) {
            if (count < MAX_CONTACTS) {
                list[count++] = contact;
            }
        };
        AwakeGrid.ForEachNear(x, [&](int32_t b, glm::vec3 p) {
            const float reach = (r + a.Radius[static_cast<size_t>(b)]) * margin;
            if (static_cast<size_t>(b) != i && glm::dot(x - p, x - p) < reach * reach) {
                add({b, 0, ContactKind::Grain, 0});
            }
        });
        ForEachSleeperNear(x, [&](int32_t s, glm::vec3 p) {
            if (Asleep.Slot[static_cast<size_t>(s)] < 0) {
                return; // woke this step, or went
            }
            const float touch = r + Asleep.Radius[static_cast<size_t>(s)];
            const float distance2 = glm::dot(x - p, x - p);
            if (distance2 < touch * touch * margin * margin) {
                const bool wakes = fast && distance2 < touch * touch;
                wakesAny = wakesAny || wakes;
                add({s, 0, ContactKind::Sleeper, static_cast<uint8_t>(wakes ? 1 : 0)});
            }
        });
        if (fast) {
            // Sleepers where a fast grain will be next substep wake first, so that it meets them
            // awake: an impact knocks the grains it hits instead of stopping dead on them.
            const glm::vec3 next = x + a.Predicted[i] * h;
            ForEachSleeperNear(next, [&](int32_t s, glm::vec3 p) {
                const float touch = r + Asleep.Radius[static_cast<size_t>(s)];
                if (Asleep.Slot[static_cast<size_t>(s)] >= 0
                    && glm::dot(next - p, next - p) < touch * touch) {
                    WakeAhead[i] = s;
                    wakesAny = true;
                }
            });
        }
        for (const int32_t g : LiveGroups) {
            const StuckGroup& group = Groups[static_cast<size_t>(g)];
            const glm::vec3 local = GroupTo[static_cast<size_t>(g)].ToLocal(x);
            const float outer = (r + MaxRadius) * margin;
            if (glm::any(glm::lessThan(local, group.Low - outer))
                || glm::any(glm::greaterThan(local, group.High + outer))) {
                continue;
            }
            group.Grid.ForEachNear(local, [&](int32_t k, glm::vec3 p) {
                const float reach = (r + group.Radius[static_cast<size_t>(k)]) * margin;
                if (glm::dot(local - p, local - p) < reach * reach) {
                    add({k, static_cast<int16_t>(g), ContactKind::Stuck, 0});
                }
            });
        }
        for (const int32_t c : LiveColliders) {
            const glm::vec3 low = ColliderLow[static_cast<size_t>(c)];
            const glm::vec3 high = ColliderHigh[static_cast<size_t>(c)];
            if (glm::all(glm::greaterThanEqual(x, low)) && glm::all(glm::lessThanEqual(x, high))) {
                add({c, 0, ContactKind::Collider, 0});
            }
        }
        ContactCount[i] = static_cast<uint8_t>(count);
        HasWakes[i] = static_cast<uint8_t>(wakesAny ? 1 : 0);
    });
}

void GrainSolver::State::SolvePass(PassInput in, PassOutput out) {
    AwakeGrains& a = Awake;
    const float inverseStep = 1.0f / LastSubstep;
    const GrainSettings& settings = Settings.Grains;
    ForEachGrain(a.Size(), [&](size_t i) {
        const glm::vec3 x = in.Position[i];
        const glm::vec3 turn = in.Turn[i];
        const glm::vec3 x0 = a.Previous[i];
        const float r = a.Radius[i];
        const float wa = a.InverseMass[i];
        const float fa = a.Friction[i];
        const Contact* list = &Contacts[i * MAX_CONTACTS];
        const int count = ContactCount[i];

        // Other grains: each pair's correction shared by weight, the corrections averaged.
        Push sum;
        int touching = 0;
        for (int k = 0; k < count; ++k) {
            if (list[k].Kind != ContactKind::Grain) {
                continue;
            }
            const auto b = static_cast<size_t>(list[k].Index);
            const glm::vec3 xb = in.Position[b];
            const Touch touch = Separate(x - xb, x0 - a.Previous[b], r + a.Radius[b]);
            if (touch.Depth <= 0.0f) {
                continue;
            }
            // The lower grain counts as heavier, so a pile carries its weight down; not in an
            // impact, which must knock the grain it hits.
            const float closing =
                -glm::dot((x - x0) - (xb - a.Previous[b]), touch.Normal) * inverseStep;
            const float calm = 1.0f - std::clamp(closing / IMPACT_SPEED, 0.0f, 1.0f);
            const float lean = settings.HeightWeighting * touch.Normal.y * calm;
            const float mine = wa * (1.0f + lean);
            const float theirs = a.InverseMass[b] * (1.0f - lean);
            const Push push =
                Respond(touch, x, x0, turn, r, wa, a.InverseMass[b], mine / (mine + theirs),
                        xb - a.Previous[b], in.Turn[b], a.Radius[b], settings, fa * a.Friction[b]);
            sum.Move += push.Move;
            sum.Turn += push.Turn;
            sum.Shift += push.Shift;
            ++touching;
        }
        // Never more than the whole of one contact's correction: a lone contact must not bounce.
        const float scale = touching > 0
                                ? std::min(1.0f, settings.Relaxation / static_cast<float>(touching))
                                : 0.0f;
        glm::vec3 p = x + sum.Move * scale;
        glm::vec3 q = turn + sum.Turn * scale;
        glm::vec3 shift = sum.Shift * scale;

        // Fixed spheres (sleepers, stuck grains) and colliders take the whole correction, one
        // after another.
        bool touched = touching > 0;
        glm::vec3 drag(0.0f);
        const auto against = [&](const Touch& touch, float rb, float mu) {
            touched = true;
            const Push push = Respond(touch, p, x0, q, r, wa, 0.0f, 1.0f, touch.SurfaceMoved,
                                      touch.SurfaceTurned, rb, settings, mu);
            p += push.Move;
            q += push.Turn;
            shift += push.Shift;
            drag += push.Drag;
        };
        for (int k = 0; k < count; ++k) {
            const Contact& contact = list[k];
            const auto index = static_cast<size_t>(contact.Index);
            if (contact.Kind == ContactKind::Sleeper) {
                const glm::vec3 centre = Asleep.Position[index];
                const float rb = Asleep.Radius[index];
                const Touch touch = Separate(p - centre, x0 - centre, r + rb);
                if (touch.Depth > 0.0f) {
                    against(touch, rb, fa * Asleep.Friction[index]);
                }
            } else if (contact.Kind == ContactKind::Stuck) {
                const auto g = static_cast<size_t>(contact.Group);
                const StuckGroup& group = Groups[g];
                const glm::vec3 local = group.Position[index];
                const glm::vec3 now = GroupTo[g].ToWorld(local);
                const glm::vec3 before = GroupFrom[g].ToWorld(local);
                const float rb = group.Radius[index];
                Touch touch = Separate(p - now, x0 - before, r + rb);
                if (touch.Depth > 0.0f) {
                    const float still = Separate(p - before, x0 - before, r + rb).Depth;
                    touch.Pushed = std::clamp(touch.Depth - still, 0.0f, touch.Depth);
                    touch.SurfaceMoved = now - before;
                    touch.SurfaceTurned = GroupTurn[g];
                    against(touch, rb, fa * group.Friction[index]);
                }
            }
        }
        for (int k = 0; k < count; ++k) {
            const Contact& contact = list[k];
            if (contact.Kind != ContactKind::Collider) {
                continue;
            }
            const auto c = static_cast<size_t>(contact.Index);
            const GrainCollider& collider = Colliders[c];
            const FramePose& to = ColliderTo[c];
            const FramePose& from = ColliderFrom[c];
            const SurfacePoint surface =
                FindSurface(collider.Shape, to.ToLocal(p), from.ToLocal(x0));
            const float depth = r - surface.Distance;
            if (depth <= 0.0f) {
                continue;
            }
            const glm::vec3 start = from.ToLocal(x0);
            const float before = r - FindSurface(collider.Shape, start, start).Distance;
            Touch touch{to.Rotation * surface.Normal, depth, std::max(before, 0.0f)};
            if (IsMoving(collider)) {
                const float still =
                    r - FindSurface(collider.Shape, from.ToLocal(p), start).Distance;
                touch.Pushed = std::clamp(depth - still, 0.0f, depth);
            }
            touch.SurfaceMoved = to.ToWorld(surface.Point) - from.ToWorld(surface.Point);
            touch.SurfaceTurned = ColliderTurn[c];
            against(touch, 0.0f, fa * collider.Desc.Friction);
        }
        out.Position[i] = p;
        out.Turn[i] = q;
        a.Shift[i] += shift;
        a.Drag[i] += drag;
        a.Touching[i] = static_cast<uint8_t>(a.Touching[i] | (touched ? 1 : 0));
    });
}

void GrainSolver::State::UpdateVelocities(float h) {
    AwakeGrains& a = Awake;
    const float cap = Settings.Grains.MaxSolverSpeed;
    const float inverse = 1.0f / h;
    const float rollingKept = std::max(0.0f, 1.0f - Settings.Grains.RollingDamping * h);
    ForEachGrain(a.Size(), [&a, cap, inverse, rollingKept](size_t i) {
        glm::vec3 v = (a.Position[i] - a.Previous[i] - a.Shift[i] - a.Drag[i]) * inverse;
        // Contacts may stop a grain, never make it faster than the cap: pushing grains apart must
        // not launch them, and what moves under a grain carries it along without flinging it
        // (the turning paper's far edge moves at eight units a second).
        const float limit = std::max(std::sqrt(glm::dot(a.Predicted[i], a.Predicted[i])), cap);
        const float speed2 = glm::dot(v, v);
        if (speed2 > limit * limit) {
            v *= limit / std::sqrt(speed2);
        }
        a.Velocity[i] = v + a.Drag[i] * inverse;
        a.Contacted[i] = static_cast<uint8_t>(a.Contacted[i] | a.Touching[i]);
        // A grain rolling on something loses its spin fast: sand grains are not marbles.
        glm::vec3 spin = a.Turn[i] * (inverse * (a.Touching[i] != 0 ? rollingKept : 1.0f));
        const float turning2 = glm::dot(spin, spin);
        if (turning2 > MAX_SPIN * MAX_SPIN) {
            spin *= MAX_SPIN / std::sqrt(turning2);
        }
        a.Spin[i] = spin;
    });
}

// [Spin]

void GrainSolver::State::TurnGrains(float dt) {
    AwakeGrains& a = Awake;
    ForEachGrain(a.Size(), [&a, dt](size_t i) {
        const glm::vec3 spin = a.Spin[i] * std::max(0.0f, 1.0f - a.SpinDamping[i] * dt);
        a.Spin[i] = spin;
        glm::quat q = a.Rotation[i];
        const glm::quat turn(0.0f, spin.x, spin.y, spin.z);
        const float half = 0.5f * dt / static_cast<float>(TURN_SUBSTEPS);
        for (int s = 0; s < TURN_SUBSTEPS; ++s) {
            q = glm::normalize(q + (turn * q) * half);
        }
        a.Rotation[i] = q;
    });
}

// [After the substeps]

void GrainSolver::State::CheckFinite() {
    AwakeGrains& a = Awake;
    for (size_t i = 0; i < a.Size(); ++i) {
        const glm::vec3 p = a.Position[i];
        const glm::vec3 v = a.Velocity[i];
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(v.x)
            && std::isfinite(v.y) && std::isfinite(v.z)) {
            continue;
        }
        const int32_t slot = a.Slot[i];
        Faulted.push_back(At(slot).Owner);
        a.Slot[i] = -1;
        AwakeHoles = true;
        ReleaseSlot(slot);
    }
}

void GrainSolver::State::MeasureActivity() {
    AwakeGrains& a = Awake;
    const float moving2 = Settings.SleepSpeed * Settings.SleepSpeed;
    // Summed over fixed chunks, then the chunks in order: the same bits on any number of threads.
    constexpr size_t CHUNK = 1024;
    const size_t chunks = (a.Size() + CHUNK - 1) / CHUNK;
    std::vector<GrainActivity>& parts = ActivityParts;
    parts.assign(chunks, GrainActivity{});
    JobSystem::ParallelFor(static_cast<int>(chunks), 1, [&](int begin, int end) {
        for (int c = begin; c < end; ++c) {
            GrainActivity& part = parts[static_cast<size_t>(c)];
            const size_t last = std::min(a.Size(), (static_cast<size_t>(c) + 1) * CHUNK);
            for (size_t i = static_cast<size_t>(c) * CHUNK; i < last; ++i) {
                if (a.Slot[i] < 0) {
                    continue;
                }
                ++part.Awake;
                if (a.Contacted[i] != 0) {
                    part.Landed += a.WasContacted[i] == 0 ? 1 : 0;
                    const float speed2 = glm::dot(a.Velocity[i], a.Velocity[i]);
                    if (speed2 > moving2) {
                        part.SlidingSpeed += std::sqrt(speed2);
                    }
                }
                a.WasContacted[i] = a.Contacted[i];
                a.Contacted[i] = 0;
            }
        }
    });
    Activity = {};
    for (const GrainActivity& part : parts) {
        Activity.Awake += part.Awake;
        Activity.Landed += part.Landed;
        Activity.SlidingSpeed += part.SlidingSpeed;
    }
}

void GrainSolver::State::CollectMoved() {
    const AwakeGrains& a = Awake;
    Moved.resize(a.Size());
    std::atomic<bool> holes{false};
    JobSystem::ParallelFor(static_cast<int>(a.Size()), GRAINS_PER_JOB, [&](int begin, int end) {
        for (int n = begin; n < end; ++n) {
            const auto i = static_cast<size_t>(n);
            if (a.Slot[i] < 0) {
                holes.store(true, std::memory_order_relaxed); // only ever set: no order matters
                continue;
            }
            Moved[i] = {
                At(a.Slot[i]).Owner, {a.Position[i], a.Rotation[i]}, {a.Velocity[i], a.Spin[i]}};
        }
    });
    if (holes.load(std::memory_order_relaxed)) {
        // A grain whose state stopped being finite left a hole; the rest keep their order.
        size_t kept = 0;
        for (size_t i = 0; i < a.Size(); ++i) {
            if (a.Slot[i] >= 0) {
                Moved[kept++] = Moved[i];
            }
        }
        Moved.resize(kept);
    }
}

} // namespace engine::granular
