// The step of the grain solver: substeps of prediction, contacts and Jacobi passes, then spin.

#include "engine/jobs/JobSystem.h"
#include "engine/physics/granular/GrainLanes.h"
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
constexpr int MAX_NEAR = 48; // awake grains in reach of a grain, looked at without a branch each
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

using lanes::Any;
using lanes::Clamp;
using lanes::Cross;
using lanes::Dot;
using lanes::F4;
using lanes::I4;
using lanes::Keep;
using lanes::Max;
using lanes::Min;
using lanes::Select;
using lanes::Splat;
using lanes::Sqrt;
using lanes::V4;

// The grain a pass works on, in every lane, with what its contacts with other grains share.
struct LaneGrain {
    V4 X;     // now
    V4 Start; // at the start of the substep
    V4 Moved; // X - Start
    V4 Turn;
    F4 Radius;
    F4 InverseMass;
    F4 Friction;
    F4 TurnShare;   // TURN_EASE * inverse mass / radius
    F4 RollingTurn; // TURN_EASE * rolling resistance / radius
};

// The corrections of a grain's contacts with other grains, summed lane by lane.
struct LaneSums {
    V4 Move{};
    V4 Turn{};
    V4 Shift{};
    F4 Count{};
};

// Separate and Respond for four contacts of a grain with other awake grains at once, as the
// scalar code gives them for one: the normal push shared by weight (the lower grain heavier,
// save in an impact), friction split between moving and turning, rolling resistance.
[[gnu::always_inline]] inline void PushFromGrains(const LaneGrain& g, const PassBody* body,
                                                  const PassTurn* turn, const PassStart* start,
                                                  const int32_t* index, F4 inverseStep,
                                                  const GrainSettings& settings, LaneSums& sums) {
    const PassBody& b0 = body[index[0]];
    const PassBody& b1 = body[index[1]];
    const PassBody& b2 = body[index[2]];
    const PassBody& b3 = body[index[3]];
    const V4 xb{F4{b0.Position.x, b1.Position.x, b2.Position.x, b3.Position.x},
                F4{b0.Position.y, b1.Position.y, b2.Position.y, b3.Position.y},
                F4{b0.Position.z, b1.Position.z, b2.Position.z, b3.Position.z}};
    const F4 rb{b0.Radius, b1.Radius, b2.Radius, b3.Radius};
    const PassStart& s0 = start[index[0]];
    const PassStart& s1 = start[index[1]];
    const PassStart& s2 = start[index[2]];
    const PassStart& s3 = start[index[3]];
    const V4 startB{F4{s0.Previous.x, s1.Previous.x, s2.Previous.x, s3.Previous.x},
                    F4{s0.Previous.y, s1.Previous.y, s2.Previous.y, s3.Previous.y},
                    F4{s0.Previous.z, s1.Previous.z, s2.Previous.z, s3.Previous.z}};
    const V4 d = g.X - xb;
    const V4 d0 = g.Start - startB;
    const F4 reach = g.Radius + rb;
    const F4 reach2 = reach * reach;
    const F4 distance2 = Dot(d, d);
    I4 touching = (distance2 < reach2) & (distance2 > Splat(TINY));
    if (!Any(touching)) {
        return;
    }
    const F4 distance = Sqrt(Max(distance2, Splat(TINY)));
    V4 n = d * (Splat(1.0f) / distance); // towards the grain
    F4 depth = reach - distance;
    const F4 start2 = Dot(d0, d0);
    const I4 apart = reach2 < start2;
    // As deep as they were at the start, never less than 0 (see Push::Shift).
    const F4 before = Max(Keep(~apart, reach - Sqrt(start2)), Splat(0.0f));
    if (Any(touching & apart)) {
        // They met in this substep: the normal where they first touched (see Separate).
        const V4 way = d - d0;
        const F4 a = Dot(way, way);
        const F4 b = Dot(d0, way);
        const F4 c = start2 - reach2;
        const F4 t = (-b - Sqrt(Max(b * b - a * c, Splat(0.0f)))) / a;
        const V4 touch = d0 + way * Clamp(t, Splat(0.0f), Splat(1.0f));
        const V4 normal = touch * (Splat(1.0f) / Sqrt(Dot(touch, touch)));
        const F4 along = Dot(d, normal);
        const F4 s = -along + Sqrt(Max(along * along - (distance2 - reach2), Splat(0.0f)));
        n = Select(apart, normal, n);
        depth = Select(apart, s, depth);
    }
    touching &= depth > Splat(0.0f);

    const PassTurn& t0 = turn[index[0]];
    const PassTurn& t1 = turn[index[1]];
    const PassTurn& t2 = turn[index[2]];
    const PassTurn& t3 = turn[index[3]];
    const V4 turnB{F4{t0.Turn.x, t1.Turn.x, t2.Turn.x, t3.Turn.x},
                   F4{t0.Turn.y, t1.Turn.y, t2.Turn.y, t3.Turn.y},
                   F4{t0.Turn.z, t1.Turn.z, t2.Turn.z, t3.Turn.z}};
    const F4 fb{t0.Friction, t1.Friction, t2.Friction, t3.Friction};
    const F4 wb{s0.InverseMass, s1.InverseMass, s2.InverseMass, s3.InverseMass};
    const V4 theirMove = xb - startB;
    const F4 closing = -Dot(g.Moved - theirMove, n) * inverseStep;
    const F4 calm =
        Splat(1.0f) - Clamp(closing * Splat(1.0f / IMPACT_SPEED), Splat(0.0f), Splat(1.0f));
    const F4 lean = Splat(settings.HeightWeighting) * n.Y * calm;
    const F4 mine = g.InverseMass * (Splat(1.0f) + lean);
    const F4 theirs = wb * (Splat(1.0f) - lean);
    const F4 share = mine / (mine + theirs);
    V4 move = n * (depth * share);
    const V4 shift = n * (Min(depth, before) * share);

    // Friction: the slip of the two surfaces at the contact, in the contact plane.
    const V4 slip = (g.Moved - theirMove) - Cross(g.Turn * g.Radius + turnB * rb, n);
    const V4 tangent = slip - n * Dot(slip, n);
    const F4 length2 = Dot(tangent, tangent);
    const F4 weight = Splat(1.0f + TURN_EASE) * (g.InverseMass + wb);
    const I4 slips = touching & (length2 > Splat(TINY * TINY)) & (weight > Splat(0.0f));
    const F4 length = Sqrt(Max(length2, Splat(TINY * TINY)));
    const F4 held = g.Friction * fb * depth * Splat(1.0f + TURN_EASE);
    const F4 taken =
        Select(length <= held, length, Min(Splat(settings.KineticShare) * held, length));
    const F4 slipShare = Keep(slips, taken / (length * weight));
    move = move - tangent * (slipShare * g.InverseMass);
    V4 turnPush = Cross(n, tangent) * (slipShare * g.TurnShare);

    // Rolling resistance: the turn relative to the other grain, about axes in the contact plane.
    const V4 relative = g.Turn - turnB;
    const V4 rolling = relative - n * Dot(relative, n);
    const F4 rolled2 = Dot(rolling, rolling);
    const F4 masses = g.InverseMass + wb;
    const I4 rolls = touching & (rolled2 > Splat(TINY * TINY)) & (masses > Splat(0.0f));
    const F4 rolled = Sqrt(Max(rolled2, Splat(TINY * TINY)));
    const F4 limit = g.RollingTurn * depth;
    const F4 unrolled = Keep(rolls, Min(rolled, limit) / rolled * (g.InverseMass / masses));
    turnPush = turnPush - rolling * unrolled;

    sums.Move = sums.Move + Keep(touching, move);
    sums.Turn = sums.Turn + Keep(touching, turnPush);
    sums.Shift = sums.Shift + Keep(touching, shift);
    sums.Count = sums.Count + Keep(touching, Splat(1.0f));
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
    Bodies.resize(a.Size());
    Turns.resize(a.Size());
    Starts.resize(a.Size());
    ForEachGrain(a.Size(), [this, &a, gravity, h](size_t i) {
        a.Previous[i] = a.Position[i];
        glm::vec3 v = a.Velocity[i] + gravity * (a.Gravity[i] * h);
        v *= std::max(0.0f, 1.0f - a.Damping[i] * h);
        a.Predicted[i] = v;
        a.Position[i] += v * h;
        a.Shift[i] = glm::vec3(0.0f);
        a.Drag[i] = glm::vec3(0.0f);
        a.Touching[i] = 0;
        a.Turn[i] = a.Spin[i] * h;
        Bodies[i] = {a.Position[i], a.Radius[i]};
        Turns[i] = {a.Turn[i], a.Friction[i]};
        Starts[i] = {a.Previous[i], a.InverseMass[i]};
    });
    AwakeGrid.Build(a.Position, CellSize());
    FindContacts(h);
    QueueWakesFromContacts();
    BodyScratch.resize(a.Size());
    TurnScratch.resize(a.Size());
    for (int pass = 0; pass < std::max(1, Settings.Grains.Iterations); ++pass) {
        SolvePass({Bodies.data(), Turns.data()}, {BodyScratch.data(), TurnScratch.data()});
        Bodies.swap(BodyScratch);
        Turns.swap(TurnScratch);
    }
    UpdateVelocities(h);
}

void GrainSolver::State::FindContacts(float h) {
    const AwakeGrains& a = Awake;
    Contacts.resize(a.Size() * MAX_CONTACTS);
    FixedContacts.resize(a.Size() * FIXED_KEPT);
    ContactCount.resize(a.Size());
    GrainContactCount.resize(a.Size());
    HasWakes.resize(a.Size());
    const float margin = 1.0f + Settings.Grains.SearchMargin;
    const float wakeSpeed2 = Settings.WakeSpeed * Settings.WakeSpeed;
    WakeAhead.assign(a.Size(), -1);
    ForEachGrain(a.Size(), [this, &a, margin, wakeSpeed2, h](size_t i) {
        const glm::vec3 x = a.Position[i];
        const glm::vec3 x0 = a.Previous[i];
        const float r = a.Radius[i];
        const bool fast = glm::dot(a.Predicted[i], a.Predicted[i]) > wakeSpeed2;
        Contact* list = &Contacts[i * MAX_CONTACTS];
        FixedContact* fixed = &FixedContacts[i * FIXED_KEPT];
        int count = 0;
        bool wakesAny = false;
        const auto add = [&](Contact contact) {
            if (count < MAX_CONTACTS) {
                list[count++] = contact;
            }
        };
        // The points in reach of the widest grain first, then each against its own reach.
        const float outer = (r + MaxRadius) * margin;
        const auto addGrain = [&](int32_t b, glm::vec3 p) {
            const float reach = (r + a.Radius[static_cast<size_t>(b)]) * margin;
            if (static_cast<size_t>(b) != i && glm::dot(x - p, x - p) < reach * reach) {
                add({b, 0, ContactKind::Grain, 0});
            }
        };
        uint32_t near[MAX_NEAR + 1];
        const int found = AwakeGrid.CollectNear(x, outer, near, MAX_NEAR);
        if (found < MAX_NEAR) {
            for (int n = 0; n < found; ++n) {
                addGrain(AwakeGrid.Entry(near[n]), AwakeGrid.Point(near[n]));
            }
        } else {
            AwakeGrid.ForEachNear(x, addGrain); // a crowd of small grains: all of them
        }
        const int grains = count;
        GrainContactCount[i] = static_cast<uint8_t>(grains);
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
            const FramePose& to = GroupTo[static_cast<size_t>(g)];
            const glm::vec3 local = to.ToLocal(x);
            if (glm::any(glm::lessThan(local, group.Low - outer))
                || glm::any(glm::greaterThan(local, group.High + outer))) {
                continue;
            }
            const auto addStuck = [&](int32_t k, glm::vec3 p) {
                const float reach = (r + group.Radius[static_cast<size_t>(k)]) * margin;
                if (glm::dot(local - p, local - p) < reach * reach) {
                    if (count - grains < FIXED_KEPT) {
                        fixed[count - grains] = {to.ToWorld(p),
                                                 GroupFrom[static_cast<size_t>(g)].ToWorld(p)};
                    }
                    add({k, static_cast<int16_t>(g), ContactKind::Stuck, 0});
                }
            };
            const int stuck = group.Grid.CollectNear(local, outer, near, MAX_NEAR);
            if (stuck < MAX_NEAR) {
                for (int n = 0; n < stuck; ++n) {
                    addStuck(group.Grid.Entry(near[n]), group.Grid.Point(near[n]));
                }
            } else {
                group.Grid.ForEachNear(local, addStuck);
            }
        }
        for (const int32_t c : LiveColliders) {
            const glm::vec3 low = ColliderLow[static_cast<size_t>(c)];
            const glm::vec3 high = ColliderHigh[static_cast<size_t>(c)];
            if (glm::all(glm::greaterThanEqual(x, low)) && glm::all(glm::lessThanEqual(x, high))) {
                if (count - grains < FIXED_KEPT) {
                    fixed[count - grains] = StartAgainst(static_cast<size_t>(c), x0, r);
                }
                add({c, 0, ContactKind::Collider, 0});
            }
        }
        ContactCount[i] = static_cast<uint8_t>(count);
        HasWakes[i] = static_cast<uint8_t>(wakesAny ? 1 : 0);
    });
}

FixedContact GrainSolver::State::StartAgainst(size_t collider, glm::vec3 x0, float r) const {
    const glm::vec3 start = ColliderFrom[collider].ToLocal(x0);
    const SurfacePoint surface = FindSurface(Colliders[collider].Shape, start, start);
    return {glm::vec3(0.0f), start, std::max(r - surface.Distance, 0.0f)};
}

void GrainSolver::State::SolvePass(PassInput in, PassOutput out) {
    AwakeGrains& a = Awake;
    const F4 inverseStep = Splat(1.0f / LastSubstep);
    const GrainSettings& settings = Settings.Grains;
    ForEachGrain(a.Size(), [&](size_t i) {
        const glm::vec3 x = in.Body[i].Position;
        const glm::vec3 turn = in.Turn[i].Turn;
        const glm::vec3 x0 = Starts[i].Previous;
        const float r = in.Body[i].Radius;
        const float wa = Starts[i].InverseMass;
        const float fa = in.Turn[i].Friction;
        const Contact* list = &Contacts[i * MAX_CONTACTS];
        const FixedContact* kept = &FixedContacts[i * FIXED_KEPT];
        const int count = ContactCount[i];
        const int grains = GrainContactCount[i];

        // Other grains, four at a time: each pair's correction shared by weight, the corrections
        // averaged. A lane left over looks at the grain itself, which it does not touch.
        const LaneGrain self{lanes::Splat(x),
                             lanes::Splat(x0),
                             lanes::Splat(x - x0),
                             lanes::Splat(turn),
                             Splat(r),
                             Splat(wa),
                             Splat(fa),
                             Splat(TURN_EASE * wa / r),
                             Splat(TURN_EASE * settings.RollingResistance / r)};
        LaneSums sums;
        for (int k = 0; k < grains; k += 4) {
            int32_t index[4];
            for (int lane = 0; lane < 4; ++lane) {
                index[lane] = k + lane < grains ? list[k + lane].Index : static_cast<int32_t>(i);
            }
            PushFromGrains(self, in.Body, in.Turn, Starts.data(), index, inverseStep, settings,
                           sums);
        }
        const float touching = lanes::Sum(sums.Count);
        // Never more than the whole of one contact's correction: a lone contact must not bounce.
        const float scale = touching > 0.0f ? std::min(1.0f, settings.Relaxation / touching) : 0.0f;
        glm::vec3 p = x + lanes::Sum(sums.Move) * scale;
        glm::vec3 q = turn + lanes::Sum(sums.Turn) * scale;
        glm::vec3 shift = lanes::Sum(sums.Shift) * scale;

        // Fixed spheres (sleepers, stuck grains) and colliders take the whole correction, one
        // after another.
        bool touched = touching > 0.0f;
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
        for (int k = grains; k < count; ++k) {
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
                const FixedContact fixed =
                    k - grains < FIXED_KEPT
                        ? kept[k - grains]
                        : FixedContact{GroupTo[g].ToWorld(group.Position[index]),
                                       GroupFrom[g].ToWorld(group.Position[index])};
                const glm::vec3 now = fixed.Now;
                const glm::vec3 before = fixed.Before;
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
        for (int k = grains; k < count; ++k) {
            const Contact& contact = list[k];
            if (contact.Kind != ContactKind::Collider) {
                continue;
            }
            const auto c = static_cast<size_t>(contact.Index);
            const GrainCollider& collider = Colliders[c];
            const FramePose& to = ColliderTo[c];
            const FramePose& from = ColliderFrom[c];
            const FixedContact fixed =
                k - grains < FIXED_KEPT ? kept[k - grains] : StartAgainst(c, x0, r);
            const glm::vec3 start = fixed.Before;
            const SurfacePoint surface = FindSurface(collider.Shape, to.ToLocal(p), start);
            const float depth = r - surface.Distance;
            if (depth <= 0.0f) {
                continue;
            }
            Touch touch{to.Rotation * surface.Normal, depth, fixed.Depth};
            if (IsMoving(collider)) {
                const float still =
                    r - FindSurface(collider.Shape, from.ToLocal(p), start).Distance;
                touch.Pushed = std::clamp(depth - still, 0.0f, depth);
            }
            touch.SurfaceMoved = to.ToWorld(surface.Point) - from.ToWorld(surface.Point);
            touch.SurfaceTurned = ColliderTurn[c];
            against(touch, 0.0f, fa * collider.Desc.Friction);
        }
        out.Body[i] = {p, r};
        out.Turn[i] = {q, fa};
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
    ForEachGrain(a.Size(), [this, &a, cap, inverse, rollingKept](size_t i) {
        a.Position[i] = Bodies[i].Position;
        a.Turn[i] = Turns[i].Turn;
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
