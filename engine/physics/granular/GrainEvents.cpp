// The events of a step: each pair in contact once, in the order of the grain lists.

#include "engine/jobs/JobSystem.h"
#include "engine/physics/granular/GrainSolver.h"
#include "engine/physics/granular/GrainSolverState.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine::granular {

namespace {

constexpr int GRAINS_PER_JOB = 256;

// Who is on the other side of a grain's event, for keeping it once the grain sleeps.
struct EventOther {
    ContactKind Kind = ContactKind::Grain;
    int32_t Index = 0; // awake or asleep index, stuck index, collider id
    int16_t Group = 0;
    bool IsTrigger = false;
};

// The event of a grain touching something, with A before B by entity index: normal is from the
// other towards the grain, point on the other's surface.
CollisionEvent MakeEvent(Entity grain, Entity other, glm::vec3 normal, glm::vec3 pointOnOther,
                         glm::vec3 centre, float radius) {
    if (grain < other) {
        return {grain, other, normal, pointOnOther};
    }
    return {other, grain, -normal, centre - normal * radius};
}

TriggerEvent MakeTrigger(Entity a, Entity b) {
    return a < b ? TriggerEvent{a, b} : TriggerEvent{b, a};
}

// Calls collide(event, other) and trigger(event, other) for every pair that awake grain i reports
// at the end of the step: its contacts within the event distance whose colliders raise events,
// and the triggers it overlaps. A pair of awake grains is reported by the first of the two.
template <class Collide, class Trigger>
void ForEachEventOf(const GrainSolver::State& s, size_t i, Collide collide, Trigger trigger) {
    const AwakeGrains& a = s.Awake;
    if (a.Slot[i] < 0) {
        return;
    }
    const GrainSlot& self = s.At(a.Slot[i]);
    const glm::vec3 x = a.Position[i];
    const float r = a.Radius[i];
    const float near = s.Settings.ContactEventDistance;
    const auto sphere = [&](glm::vec3 centre, float radius, const GrainSlot& other,
                            EventOther who) {
        const glm::vec3 d = x - centre;
        const float distance = std::sqrt(glm::dot(d, d));
        if (distance - r - radius > near || distance <= 0.0f) {
            return;
        }
        if (!self.Material.RaisesEvents && !other.Material.RaisesEvents) {
            return;
        }
        const glm::vec3 normal = d / distance;
        collide(MakeEvent(self.Owner, other.Owner, normal, centre + normal * radius, x, r), who);
    };
    const Contact* list = &s.Contacts[i * MAX_CONTACTS];
    for (int k = 0; k < s.ContactCount[i]; ++k) {
        const Contact& contact = list[k];
        const auto index = static_cast<size_t>(contact.Index);
        switch (contact.Kind) {
            case ContactKind::Grain:
                if (index > i && a.Slot[index] >= 0) {
                    sphere(a.Position[index], a.Radius[index], s.At(a.Slot[index]),
                           {contact.Kind, contact.Index, 0, false});
                }
                break;
            case ContactKind::Sleeper:
                if (s.Asleep.Slot[index] >= 0) {
                    sphere(s.Asleep.Position[index], s.Asleep.Radius[index],
                           s.At(s.Asleep.Slot[index]), {contact.Kind, contact.Index, 0, false});
                }
                break;
            case ContactKind::Stuck: {
                const StuckGroup& group = s.Groups[static_cast<size_t>(contact.Group)];
                if (group.Slot[index] < 0) {
                    break;
                }
                const glm::vec3 centre =
                    group.Pose.Position + group.Pose.Rotation * group.Position[index];
                sphere(centre, group.Radius[index], s.At(group.Slot[index]),
                       {contact.Kind, contact.Index, contact.Group, false});
                break;
            }
            case ContactKind::Collider: {
                const GrainCollider& collider = s.Colliders[index];
                if (!self.Material.RaisesEvents && !collider.Desc.RaisesEvents) {
                    break;
                }
                const BodyPose& pose = collider.Pose;
                const glm::vec3 local = glm::conjugate(pose.Rotation) * (x - pose.Position);
                const SurfacePoint surface = FindSurface(collider.Shape, local, local);
                if (surface.Distance - r > near) {
                    break;
                }
                const glm::vec3 normal = pose.Rotation * surface.Normal;
                const glm::vec3 point = pose.Position + pose.Rotation * surface.Point;
                collide(MakeEvent(self.Owner, collider.Desc.Owner, normal, point, x, r),
                        EventOther{contact.Kind, contact.Index, 0, false});
                break;
            }
        }
    }
    for (const int32_t t : s.LiveTriggers) {
        const auto c = static_cast<size_t>(t);
        if (glm::any(glm::lessThan(x, s.ColliderLow[c]))
            || glm::any(glm::greaterThan(x, s.ColliderHigh[c]))) {
            continue;
        }
        const GrainCollider& collider = s.Colliders[c];
        const BodyPose& pose = collider.Pose;
        const glm::vec3 local = glm::conjugate(pose.Rotation) * (x - pose.Position);
        if (FindSurface(collider.Shape, local, local).Distance < r) {
            trigger(MakeTrigger(self.Owner, collider.Desc.Owner),
                    EventOther{ContactKind::Collider, t, 0, true});
        }
    }
}

} // namespace

void GrainSolver::State::CollectEvents() {
    // A sleeper that woke during the step reports its contacts itself now.
    DropStaleKept();
    Triggers.assign(KeptTriggers.begin(), KeptTriggers.end());
    const size_t count = Awake.Size();
    EventStart.assign(count + 1, 0);
    // Each fixed run of grains gathers its events apart, then the runs go in in order: the same
    // events in the same order on any number of threads, each worked out once.
    const size_t runs = (count + GRAINS_PER_JOB - 1) / GRAINS_PER_JOB;
    if (EventRuns.size() < runs) {
        EventRuns.resize(runs);
    }
    JobSystem::ParallelFor(static_cast<int>(runs), 1, [this, count](int begin, int end) {
        for (int run = begin; run < end; ++run) {
            std::vector<CollisionEvent>& events = EventRuns[static_cast<size_t>(run)];
            events.clear();
            const size_t first = static_cast<size_t>(run) * GRAINS_PER_JOB;
            const size_t last = std::min(count, first + GRAINS_PER_JOB);
            for (size_t i = first; i < last; ++i) {
                const size_t before = events.size();
                ForEachEventOf(
                    *this, i,
                    [&events](const CollisionEvent& event, EventOther) { events.push_back(event); },
                    [](const TriggerEvent&, EventOther) {});
                EventStart[i + 1] = static_cast<uint32_t>(events.size() - before);
            }
        }
    });
    const size_t base = Collisions.size(); // the kept contacts' events come first
    for (size_t i = 0; i < count; ++i) {
        EventStart[i + 1] += EventStart[i];
    }
    Collisions.resize(base + EventStart[count]);
    JobSystem::ParallelFor(static_cast<int>(runs), 1, [this, base](int begin, int end) {
        for (int run = begin; run < end; ++run) {
            const std::vector<CollisionEvent>& events = EventRuns[static_cast<size_t>(run)];
            const size_t first = EventStart[static_cast<size_t>(run) * GRAINS_PER_JOB];
            std::copy(events.begin(), events.end(),
                      Collisions.begin() + static_cast<ptrdiff_t>(base + first));
        }
    });
    // Triggers are few: gathered in order on this thread.
    for (size_t i = 0; i < count; ++i) {
        if (LiveTriggers.empty()) {
            break;
        }
        ForEachEventOf(
            *this, i, [](const CollisionEvent&, EventOther) {},
            [this](const TriggerEvent& event, EventOther) { Triggers.push_back(event); });
    }
}

void GrainSolver::State::KeepContactsOf(size_t i) {
    const int32_t slot = Awake.Slot[i];
    const auto keep = [&](EventOther other) {
        KeptContact kept;
        kept.Grain = slot;
        kept.GrainEpoch = Epochs[static_cast<size_t>(slot)];
        kept.IsTrigger = other.IsTrigger;
        const auto index = static_cast<size_t>(other.Index);
        switch (other.Kind) {
            case ContactKind::Grain:
                // Only a grain that falls asleep with this one holds still with it.
                if (SleepMarks[index] != 2) {
                    return false;
                }
                kept.Other = Awake.Slot[index];
                break;
            case ContactKind::Sleeper:
                kept.Other = Asleep.Slot[index];
                break;
            case ContactKind::Stuck:
                kept.Other = Groups[static_cast<size_t>(other.Group)].Slot[index];
                break;
            case ContactKind::Collider:
                kept.Other = other.Index;
                kept.OtherIsCollider = true;
                kept.OtherEpoch = Colliders[index].Epoch;
                break;
        }
        if (!kept.OtherIsCollider) {
            kept.OtherEpoch = Epochs[static_cast<size_t>(kept.Other)];
        }
        PendingKept.push_back(kept);
        return true;
    };
    ForEachEventOf(
        *this, i,
        [&](const CollisionEvent& event, EventOther other) {
            if (keep(other)) {
                PendingKeptEvents.push_back(event);
                PendingKeptTriggers.emplace_back();
            }
        },
        [&](const TriggerEvent& event, EventOther other) {
            if (keep(other)) {
                PendingKeptEvents.emplace_back();
                PendingKeptTriggers.push_back(event);
            }
        });
}

} // namespace engine::granular
