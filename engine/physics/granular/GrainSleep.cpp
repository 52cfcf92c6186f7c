// Around the substeps of the grain solver: what wakes, what falls asleep, the contacts kept for
// sleepers, and the grids and colliders a step looks at.

#include "engine/jobs/JobSystem.h"
#include "engine/physics/granular/GrainSolver.h"
#include "engine/physics/granular/GrainSolverState.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <span>

namespace engine::granular {

namespace {

constexpr int GRAINS_PER_JOB = 256;
// Slack around what moved or went, so that grains resting on it are found.
constexpr float WAKE_SLACK = 0.01f;
// A grain pressed deeper than this share of its radius into what it touches is not settled.
constexpr float SINK_SHARE = 0.2f;
// The least cosine between a support's normal and up: a grain on a steeper face is not held up.
constexpr float MIN_SUPPORT = 0.5f;
// How near a grain must be to what holds it up to count as resting on it, as a share of its radius.
constexpr float REST_SHARE = 0.05f;

bool Inside(glm::vec3 p, glm::vec3 low, glm::vec3 high) {
    return glm::all(glm::greaterThanEqual(p, low)) && glm::all(glm::lessThanEqual(p, high));
}

} // namespace

// [Before the substeps]

void GrainSolver::State::PrepareStep(float dt) {
    (void)dt;
    Triggers.clear();
    Moved.clear();
    Faulted.clear();
    Collisions.resize(Kept.size()); // last step's own events go; the kept ones stay in front
    GatherLiveColliders();
    WakeAroundChanges();
    MoveWokenToAwake();
    CompactLists();
    SortAwakeByPlace();
    RebuildGrids();
    DropStaleKept();
    AdoptPendingKept();
    Triggers.assign(KeptTriggers.begin(), KeptTriggers.end());
}

void GrainSolver::State::GatherLiveColliders() {
    LiveColliders.clear();
    LiveTriggers.clear();
    LiveGroups.clear();
    ColliderFrom.resize(Colliders.size());
    ColliderTo.resize(Colliders.size());
    ColliderLow.resize(Colliders.size());
    ColliderTurn.resize(Colliders.size());
    ColliderHigh.resize(Colliders.size());
    const float reach = MaxRadius * (1.0f + Settings.Grains.SearchMargin);
    for (size_t c = 0; c < Colliders.size(); ++c) {
        const GrainCollider& collider = Colliders[c];
        if (!collider.Alive) {
            continue;
        }
        (collider.Desc.IsTrigger ? LiveTriggers : LiveColliders).push_back(static_cast<int32_t>(c));
        const WorldBox swept =
            Union(BoundsAt(collider.Shape.Low, collider.Shape.High, collider.Pose),
                  BoundsAt(collider.Shape.Low, collider.Shape.High, collider.StepPose));
        ColliderLow[c] = swept.Low - reach;
        ColliderHigh[c] = swept.High + reach;
        const FramePose pose{collider.Pose.Position, collider.Pose.Rotation,
                             glm::conjugate(collider.Pose.Rotation)};
        ColliderFrom[c] = pose;
        ColliderTo[c] = pose;
    }
    GroupFrom.resize(Groups.size());
    GroupTo.resize(Groups.size());
    GroupTurn.resize(Groups.size());
    for (size_t g = 0; g < Groups.size(); ++g) {
        if (Groups[g].Alive && Groups[g].Live > 0) {
            LiveGroups.push_back(static_cast<int32_t>(g));
        }
    }
}

void GrainSolver::State::RequestWake(int32_t index) {
    const auto s = static_cast<size_t>(index);
    if (Asleep.Slot[s] < 0 || WakeMarks[s] != 0) {
        return;
    }
    WakeMarks[s] = 1;
    // By slot: a request of the last substep outlives the compaction of the asleep list.
    WakeRequests.push_back(Asleep.Slot[s]);
}

void GrainSolver::State::WakeAroundChanges() {
    // Colliders and parents that moved since the last step wake what lies on or against them.
    const float slack = 2.0f * MaxRadius + WAKE_SLACK;
    for (const int32_t id : LiveColliders) {
        const GrainCollider& collider = Colliders[static_cast<size_t>(id)];
        if (IsMoving(collider)) {
            WakeBoxes.push_back(ColliderLow[static_cast<size_t>(id)]);
            WakeBoxes.push_back(ColliderHigh[static_cast<size_t>(id)]);
        }
    }
    for (const int32_t g : LiveGroups) {
        const StuckGroup& group = Groups[static_cast<size_t>(g)];
        if (IsMoving(group)) {
            const WorldBox swept = Union(BoundsAt(group.Low, group.High, group.Pose),
                                         BoundsAt(group.Low, group.High, group.StepPose));
            WakeBoxes.push_back(swept.Low);
            WakeBoxes.push_back(swept.High);
        }
    }
    WakeMarks.assign(Asleep.Size(), 0);
    if (Asleep.Size() > 0) {
        for (size_t b = 0; b + 1 < WakeBoxes.size(); b += 2) {
            const glm::vec3 low = WakeBoxes[b] - slack;
            const glm::vec3 high = WakeBoxes[b + 1] + slack;
            for (size_t s = 0; s < Asleep.Size(); ++s) {
                if (Inside(Asleep.Position[s], low, high)) {
                    RequestWake(static_cast<int32_t>(s));
                }
            }
        }
        for (const glm::vec4& sphere : WakeSpheres) {
            const glm::vec3 centre(sphere);
            ForEachSleeperNear(centre, [&](int32_t s, glm::vec3 p) {
                const float reach = sphere.w + Asleep.Radius[static_cast<size_t>(s)] + WAKE_SLACK;
                if (glm::dot(p - centre, p - centre) < reach * reach) {
                    RequestWake(s);
                }
            });
        }
    }
    WakeBoxes.clear();
    WakeSpheres.clear();
}

void GrainSolver::State::MoveWokenToAwake() {
    for (const int32_t slot : WakeRequests) {
        if (At(slot).List != GrainList::Asleep) {
            continue; // went, or woke already
        }
        const auto s = static_cast<size_t>(At(slot).Index);
        const BodyPose pose{Asleep.Position[s], Asleep.Rotation[s]};
        Asleep.Slot[s] = -1;
        ++AsleepHoleCount;
        AppendAwake(slot, pose, Velocity{});
        Awake.WasContacted.back() = 1; // it lay on something: waking is no landing
        BumpEpoch(slot);
    }
    WakeRequests.clear();
}

void GrainSolver::State::QueueWakesFromContacts() {
    if (Asleep.Size() == 0) {
        return;
    }
    WakeMarks.resize(Asleep.Size(), 0);
    for (size_t i = 0; i < Awake.Size(); ++i) {
        if (HasWakes[i] == 0) {
            continue;
        }
        const Contact* list = &Contacts[i * MAX_CONTACTS];
        for (int k = 0; k < ContactCount[i]; ++k) {
            if (list[k].Kind == ContactKind::Sleeper && list[k].Wakes != 0) {
                RequestWake(list[k].Index);
            }
        }
        if (WakeAhead[i] >= 0) {
            RequestWake(WakeAhead[i]);
        }
    }
}

void GrainSolver::State::RebuildGrids() {
    const float reach = CellSize();
    // Sorted again whole only when enough of it changed: holes are skipped and recent sleepers
    // kept apart until then.
    const size_t recent = Asleep.Size() - AsleepGridCount;
    const size_t size = Asleep.Size();
    if (AsleepGridDirty || AsleepHoleCount * 4 > size
        || recent > std::max<size_t>(4096, size / 8)) {
        AsleepGridDirty = false;
        CompactAsleep();
        AsleepGrid.Build(Asleep.Position, reach);
        AsleepGridCount = Asleep.Size();
        RecentGrid.Clear();
    } else if (recent != RecentCount) {
        RecentGrid.Build(std::span(Asleep.Position).subspan(AsleepGridCount), reach);
    }
    RecentCount = Asleep.Size() - AsleepGridCount;
    for (const int32_t g : LiveGroups) {
        StuckGroup& group = Groups[static_cast<size_t>(g)];
        if (!group.GridDirty) {
            continue;
        }
        group.GridDirty = false;
        group.Grid.Build(group.Position, reach);
        group.Low = glm::vec3(std::numeric_limits<float>::max());
        group.High = glm::vec3(-std::numeric_limits<float>::max());
        for (size_t k = 0; k < group.Position.size(); ++k) {
            group.Low = glm::min(group.Low, group.Position[k] - group.Radius[k]);
            group.High = glm::max(group.High, group.Position[k] + group.Radius[k]);
        }
    }
}

// [Kept contacts]

bool GrainSolver::State::IsCurrent(const KeptContact& kept) const {
    if (Epochs[static_cast<size_t>(kept.Grain)] != kept.GrainEpoch) {
        return false;
    }
    const uint32_t other = kept.OtherIsCollider ? Colliders[static_cast<size_t>(kept.Other)].Epoch
                                                : Epochs[static_cast<size_t>(kept.Other)];
    return other == kept.OtherEpoch;
}

void GrainSolver::State::DropStaleKept() {
    if (!KeptStale) {
        return;
    }
    KeptStale = false;
    // Kept in order, the stale ones dropped: counted by chunk, then each chunk moved at once.
    constexpr size_t CHUNK = 4096;
    const size_t count = Kept.size();
    const size_t chunks = (count + CHUNK - 1) / CHUNK;
    KeptLive.resize(count);
    KeptChunkStart.assign(chunks + 1, 0);
    JobSystem::ParallelFor(static_cast<int>(chunks), 1, [&](int begin, int end) {
        for (int c = begin; c < end; ++c) {
            uint32_t live = 0;
            const size_t last = std::min(count, (static_cast<size_t>(c) + 1) * CHUNK);
            for (size_t k = static_cast<size_t>(c) * CHUNK; k < last; ++k) {
                KeptLive[k] = IsCurrent(Kept[k]) ? 1 : 0;
                live += KeptLive[k];
            }
            KeptChunkStart[static_cast<size_t>(c) + 1] = live;
        }
    });
    for (size_t c = 0; c < chunks; ++c) {
        KeptChunkStart[c + 1] += KeptChunkStart[c];
    }
    KeptScratch.resize(KeptChunkStart[chunks]);
    EventScratch.resize(KeptChunkStart[chunks]);
    JobSystem::ParallelFor(static_cast<int>(chunks), 1, [&](int begin, int end) {
        for (int c = begin; c < end; ++c) {
            size_t to = KeptChunkStart[static_cast<size_t>(c)];
            const size_t last = std::min(count, (static_cast<size_t>(c) + 1) * CHUNK);
            for (size_t k = static_cast<size_t>(c) * CHUNK; k < last; ++k) {
                if (KeptLive[k] != 0) {
                    KeptScratch[to] = Kept[k];
                    EventScratch[to] = Collisions[k];
                    ++to;
                }
            }
        }
    });
    Kept.swap(KeptScratch);
    // The step's own events follow the kept ones: they are made after this.
    Collisions.swap(EventScratch);
    size_t live = 0;
    for (size_t k = 0; k < KeptForTriggers.size(); ++k) {
        if (IsCurrent(KeptForTriggers[k])) {
            KeptForTriggers[live] = KeptForTriggers[k];
            KeptTriggers[live] = KeptTriggers[k];
            ++live;
        }
    }
    KeptForTriggers.resize(live);
    KeptTriggers.resize(live);
}

void GrainSolver::State::AdoptPendingKept() {
    for (size_t k = 0; k < PendingKept.size(); ++k) {
        const KeptContact& kept = PendingKept[k];
        if (!IsCurrent(kept)) {
            continue;
        }
        if (kept.IsTrigger) {
            KeptForTriggers.push_back(kept);
            KeptTriggers.push_back(PendingKeptTriggers[k]);
        } else {
            Kept.push_back(kept);
            Collisions.push_back(PendingKeptEvents[k]);
        }
    }
    PendingKept.clear();
    PendingKeptEvents.clear();
    PendingKeptTriggers.clear();
}

// [Falling asleep]

int32_t GrainSolver::State::FindSleepGroup(int32_t index) {
    while (SleepGroups[static_cast<size_t>(index)] != index) {
        int32_t& parent = SleepGroups[static_cast<size_t>(index)];
        parent = SleepGroups[static_cast<size_t>(parent)]; // halve the path
        index = parent;
    }
    return index;
}

void GrainSolver::State::ChooseSleepers(float dt) {
    AwakeGrains& a = Awake;
    const size_t count = a.Size();
    SleepMarks.assign(count, 0);
    const float sleepSpeed2 = Settings.SleepSpeed * Settings.SleepSpeed;
    const float sleepTime = Settings.SleepTime;
    const float weight = glm::length(Settings.Gravity);
    const glm::vec3 up = weight > 0.0f ? -Settings.Gravity / weight : glm::vec3(0.0f, 1.0f, 0.0f);
    // Without gravity any contact holds a grain; with it, one from below, up to 60 degrees off.
    const float minSupport = weight > 0.0f ? MIN_SUPPORT : -1.0f;
    // Quiet grains: slow for long enough, not sunk into anything, touching nothing that moves.
    // Mark 1: quiet; 3: quiet and resting on something that holds still.
    JobSystem::ParallelFor(static_cast<int>(count), GRAINS_PER_JOB, [&, dt](int begin, int end) {
        for (int n = begin; n < end; ++n) {
            const auto i = static_cast<size_t>(n);
            if (a.Slot[i] < 0) {
                continue;
            }
            const bool slow = glm::dot(a.Velocity[i], a.Velocity[i]) < sleepSpeed2;
            a.QuietTime[i] = slow ? a.QuietTime[i] + dt : 0.0f;
            if (a.QuietTime[i] < sleepTime) {
                continue;
            }
            const glm::vec3 x = a.Position[i];
            const float r = a.Radius[i];
            bool rests = false;
            bool still = true;
            // Resting means held up against gravity: a grain pressed to an upright sheet at the
            // moment the sheet stops is slow for a while, yet about to fall.
            const auto touch = [&](float gap, glm::vec3 normal, bool holdsStill) {
                if (gap < -SINK_SHARE * r) {
                    still = false;
                }
                if (gap <= REST_SHARE * r && glm::dot(normal, up) >= minSupport) {
                    rests = rests || holdsStill;
                }
            };
            const auto sphere = [&](glm::vec3 centre, float reach, bool holdsStill) {
                const glm::vec3 d = x - centre;
                const float distance = std::sqrt(glm::dot(d, d));
                touch(distance - reach, distance > 0.0f ? d / distance : up, holdsStill);
            };
            const Contact* list = &Contacts[i * MAX_CONTACTS];
            for (int k = 0; k < ContactCount[i] && still; ++k) {
                const Contact& contact = list[k];
                const auto index = static_cast<size_t>(contact.Index);
                switch (contact.Kind) {
                    case ContactKind::Grain:
                        sphere(a.Position[index], r + a.Radius[index], false);
                        break;
                    case ContactKind::Sleeper:
                        if (Asleep.Slot[index] >= 0) {
                            sphere(Asleep.Position[index], r + Asleep.Radius[index], true);
                        }
                        break;
                    case ContactKind::Stuck: {
                        const StuckGroup& group = Groups[static_cast<size_t>(contact.Group)];
                        const glm::vec3 centre =
                            group.Pose.Position + group.Pose.Rotation * group.Position[index];
                        const float reach = r + group.Radius[index];
                        if (IsMoving(group)
                            && glm::dot(x - centre, x - centre)
                                   <= (reach + REST_SHARE * r) * (reach + REST_SHARE * r)) {
                            still = false;
                        }
                        sphere(centre, reach, true);
                        break;
                    }
                    case ContactKind::Collider: {
                        const GrainCollider& collider = Colliders[index];
                        const glm::vec3 local =
                            glm::conjugate(collider.Pose.Rotation) * (x - collider.Pose.Position);
                        const SurfacePoint surface = FindSurface(collider.Shape, local, local);
                        const float gap = surface.Distance - r;
                        if (IsMoving(collider) && gap <= REST_SHARE * r) {
                            still = false;
                        }
                        touch(gap, collider.Pose.Rotation * surface.Normal, true);
                        break;
                    }
                }
            }
            if (still) {
                SleepMarks[i] = static_cast<uint8_t>(rests ? 3 : 1);
            }
        }
    });
    // Quiet grains that touch each other settle together once one of them rests on something
    // that holds still: a settled pile falls asleep at once, not a layer at a time.
    SleepGroups.resize(count);
    for (size_t i = 0; i < count; ++i) {
        SleepGroups[i] = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < count; ++i) {
        if (SleepMarks[i] == 0) {
            continue;
        }
        const Contact* list = &Contacts[i * MAX_CONTACTS];
        for (int k = 0; k < ContactCount[i]; ++k) {
            const Contact& contact = list[k];
            const auto b = static_cast<size_t>(contact.Index);
            if (contact.Kind != ContactKind::Grain || b <= i || SleepMarks[b] == 0) {
                continue;
            }
            const float reach = (a.Radius[i] + a.Radius[b]) * (1.0f + REST_SHARE);
            if (glm::dot(a.Position[i] - a.Position[b], a.Position[i] - a.Position[b])
                > reach * reach) {
                continue;
            }
            const int32_t ga = FindSleepGroup(static_cast<int32_t>(i));
            const int32_t gb = FindSleepGroup(static_cast<int32_t>(b));
            SleepGroups[static_cast<size_t>(std::max(ga, gb))] = std::min(ga, gb);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (SleepMarks[i] == 3) {
            SleepMarks[static_cast<size_t>(FindSleepGroup(static_cast<int32_t>(i)))] = 3;
        }
    }
    // A group's root has its lowest index: going down, members read it before it changes.
    for (size_t i = count; i-- > 0;) {
        if (SleepMarks[i] != 0) {
            const auto root = static_cast<size_t>(FindSleepGroup(static_cast<int32_t>(i)));
            SleepMarks[i] = SleepMarks[root] == 3 ? 2 : 0;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (SleepMarks[i] == 2) {
            a.Velocity[i] = glm::vec3(0.0f);
            a.Spin[i] = glm::vec3(0.0f);
            KeepContactsOf(i);
        }
    }
}

void GrainSolver::State::CommitSleepers() {
    AwakeGrains& a = Awake;
    for (size_t i = 0; i < a.Size(); ++i) {
        if (SleepMarks[i] != 2 || a.Slot[i] < 0) {
            continue;
        }
        const int32_t slot = a.Slot[i];
        GrainSlot& grain = At(slot);
        grain.List = GrainList::Asleep;
        grain.Index = static_cast<int32_t>(Asleep.Size());
        Asleep.Position.push_back(a.Position[i]);
        Asleep.Rotation.push_back(a.Rotation[i]);
        Asleep.Radius.push_back(a.Radius[i]);
        Asleep.Friction.push_back(a.Friction[i]);
        Asleep.Slot.push_back(slot);
        a.Slot[i] = -1;
        AwakeHoles = true;
    }
    CompactLists();
    RebuildGrids();
}

} // namespace engine::granular
