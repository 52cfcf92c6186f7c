/*
 * Keeps the records of a grain simulation and moves grains between three homes: awake arrays,
 * asleep arrays, and groups stuck to a parent body. A grain's id is its slot number, which stays
 * put while List, Index and Group in the slot say where its data lies now. Removal marks a list
 * entry with -1 rather than shifting the others, so indices hold until a compaction closes the
 * holes and rewrites them. Changes that may disturb sleepers queue wake spheres or boxes, and
 * epoch counters with KeptStale mark what has changed since contacts were kept. Sorting the awake
 * arrays by place needs them free of holes, so compaction comes first.
 */
#include "engine/physics/granular/GrainSolver.h"

#include "engine/core/Assert.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/granular/GrainSolverState.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine::granular {

namespace {

// Keeps the entries whose slot is live, in order, across every array of a list.
template <class... Arrays>
size_t CompactBySlot(std::vector<int32_t>& slots, Arrays&... arrays) {
    // All arrays must be as long as slots and parallel to it. The work is done in place, since
    // kept never passes i: slots {7, -1, 9} end as {7, 9}, with entry 2 of every array moved to
    // entry 1.
    size_t kept = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] < 0) {
            continue;
        }
        // Until the first hole, kept equals i and an entry would only be copied onto itself.
        if (kept != i) {
            slots[kept] = slots[i];
            ((arrays[kept] = arrays[i]), ...);
        }
        ++kept;
    }
    slots.resize(kept);
    (arrays.resize(kept), ...);
    return kept;
}

// Spreads the ten low bits of value three apart, for a Morton code.
uint32_t SpreadBits(uint32_t value) {
    // Each step doubles the number of bit groups and the mask drops the stray copies. The value 3
    // comes out as 9: bit 0 stays and bit 1 lands on bit 3, leaving two free bits after each for
    // the other axes.
    value &= 0x3FFu;
    value = (value | (value << 16)) & 0x030000FFu;
    value = (value | (value << 8)) & 0x0300F00Fu;
    value = (value | (value << 4)) & 0x030C30C3u;
    value = (value | (value << 2)) & 0x09249249u;
    return value;
}

// The running hash goes in and comes out, so calls chain and their order changes the result.
uint64_t Mix(uint64_t hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull; // FNV-1a
    }
    return hash;
}

// Hashes the raw bytes of the elements, so 0.0f and -0.0f give different hashes although they
// compare equal.
template <class T>
uint64_t MixAll(uint64_t hash, const std::vector<T>& values) {
    return Mix(hash, values.data(), values.size() * sizeof(T));
}

} // namespace

// [State]

GrainSolver::State::State(const PhysicsSettings& settings)
    : Settings(settings) {}

// Hands out the last freed slot first, and grows Slots and Epochs together so that one index
// serves both. The slot is not in any list yet: the caller must set List and Index, through
// AppendAwake or as AddStuckGrain does.
int32_t GrainSolver::State::AllocateSlot(Entity owner, const GrainMaterial& material) {
    int32_t slot = 0;
    if (!FreeSlots.empty()) {
        slot = FreeSlots.back();
        FreeSlots.pop_back();
    } else {
        slot = static_cast<int32_t>(Slots.size());
        Slots.emplace_back();
        Epochs.push_back(0);
    }
    GrainSlot& grain = At(slot);
    grain.Owner = owner;
    grain.Material = material;
    // MaxRadius only grows here. With a widest grain of 0.5, adding one of 0.4 leaves the grids
    // alone, while 0.6 marks them all.
    if (material.Radius > MaxRadius) {
        // Every grid's cells must span the widest contact: they are all rebuilt.
        MaxRadius = material.Radius;
        AsleepGridDirty = true;
        for (StuckGroup& group : Groups) {
            group.GridDirty = true;
        }
    }
    return slot;
}

// The caller must already have marked the grain's list entry with -1, as this touches only the
// slot. The epoch lives outside GrainSlot and so survives the reset: the next grain to get this id
// starts with another epoch than the last one had.
void GrainSolver::State::ReleaseSlot(int32_t slot) {
    At(slot) = GrainSlot{};
    ++Epochs[static_cast<size_t>(slot)];
    KeptStale = true;
    FreeSlots.push_back(slot);
}

// WakeBoxes is a flat list of pairs: box k has its low corner at 2k and its high corner at 2k + 1,
// so the two pushes must stay together and in this order.
void GrainSolver::State::QueueWakeBox(const GrainShape& shape, const BodyPose& pose) {
    const WorldBox box = BoundsAt(shape.Low, shape.High, pose);
    WakeBoxes.push_back(box.Low);
    WakeBoxes.push_back(box.High);
}

// For a grain that keeps its slot but was placed anew by a caller, so that anything remembered
// under the old epoch can be told apart.
void GrainSolver::State::BumpEpoch(int32_t slot) {
    ++Epochs[static_cast<size_t>(slot)];
    KeptStale = true;
}

// The slot must already hold its material, which is copied into the arrays here. Every array gets
// exactly one entry, as a single index addresses them all; a new array needs a push here and a
// place in the compaction too.
void GrainSolver::State::AppendAwake(int32_t slot, const BodyPose& pose, const Velocity& speed) {
    GrainSlot& grain = At(slot);
    const GrainMaterial& m = grain.Material;
    grain.List = GrainList::Awake;
    // Read before the pushes: with five grains awake, the new one gets index 5.
    grain.Index = static_cast<int32_t>(Awake.Size());
    Awake.Position.push_back(pose.Position);
    // Previous starts equal to Position, so a grain just placed shows no movement between the two.
    Awake.Previous.push_back(pose.Position);
    Awake.Velocity.push_back(speed.Linear);
    Awake.Predicted.push_back(speed.Linear);
    Awake.Touching.push_back(0);
    Awake.Contacted.push_back(0);
    Awake.WasContacted.push_back(0);
    Awake.Shift.emplace_back(0.0f);
    Awake.Drag.emplace_back(0.0f);
    Awake.Spin.push_back(speed.Angular);
    Awake.Turn.emplace_back(0.0f);
    Awake.Rotation.push_back(glm::normalize(pose.Rotation));
    Awake.Radius.push_back(m.Radius);
    Awake.InverseMass.push_back(m.InverseMass);
    Awake.Friction.push_back(m.Friction);
    Awake.Gravity.push_back(m.GravityFactor);
    Awake.Damping.push_back(m.LinearDamping);
    Awake.SpinDamping.push_back(m.AngularDamping);
    Awake.QuietTime.push_back(0.0f);
    Awake.Slot.push_back(slot);
}

// Returns -1 if the parent has no group. A group whose last grain is gone still counts until
// CompactLists frees it, so a grain stuck on in between joins it again.
int32_t GrainSolver::State::FindGroup(Entity parent) const {
    for (size_t g = 0; g < Groups.size(); ++g) {
        if (Groups[g].Alive && Groups[g].Parent == parent) {
            return static_cast<int32_t>(g);
        }
    }
    return -1;
}

// Call only after FindGroup has returned -1, or the parent would get two groups. Growing Groups
// can move its elements, so references to groups taken earlier must not be used afterwards.
int32_t GrainSolver::State::MakeGroup(Entity parent, const BodyPose& pose) {
    int32_t index = 0;
    if (!FreeGroups.empty()) {
        index = FreeGroups.back();
        FreeGroups.pop_back();
    } else {
        index = static_cast<int32_t>(Groups.size());
        Groups.emplace_back();
    }
    StuckGroup& group = Groups[static_cast<size_t>(index)];
    // A reused entry is reset whole, so nothing of the former parent remains.
    group = StuckGroup{};
    group.Alive = true;
    group.Parent = parent;
    group.Pose = pose;
    group.StepPose = pose;
    return index;
}

// Closes the holes in the awake list and the groups; sleepers have their own pass in
// CompactAsleep. Kept entries stay in order, and their slots learn the new indices.
void GrainSolver::State::CompactLists() {
    if (AwakeHoles) {
        AwakeHoles = false;
        AwakeGrains& a = Awake;
        CompactBySlot(a.Slot, a.Position, a.Previous, a.Velocity, a.Predicted, a.Shift, a.Drag,
                      a.Touching, a.Contacted, a.WasContacted, a.Spin, a.Turn, a.Rotation, a.Radius,
                      a.InverseMass, a.Friction, a.Gravity, a.Damping, a.SpinDamping, a.QuietTime);
        for (size_t i = 0; i < a.Size(); ++i) {
            At(a.Slot[i]).Index = static_cast<int32_t>(i);
        }
    }

    for (size_t g = 0; g < Groups.size(); ++g) {
        StuckGroup& group = Groups[g];
        // Live counts the entries not marked -1, so equal numbers mean no holes. Slots {4, -1, 6}
        // with Live 2 differ, and after compaction grain 6 goes from index 2 to 1.
        if (!group.Alive || static_cast<int>(group.Slot.size()) == group.Live) {
            continue;
        }
        // An emptied group gives its index back instead of being erased, because erasing would
        // shift the groups that slots refer to by number.
        if (group.Live == 0) {
            group = StuckGroup{};
            FreeGroups.push_back(static_cast<int32_t>(g));
            continue;
        }
        CompactBySlot(group.Slot, group.Position, group.Rotation, group.Radius, group.Friction);
        for (size_t i = 0; i < group.Slot.size(); ++i) {
            At(group.Slot[i]).Index = static_cast<int32_t>(i);
        }
        // Entries have new indices, so a grid built over the old ones no longer fits.
        group.GridDirty = true;
    }
}

// Kept apart from CompactLists, with holes counted in AsleepHoleCount rather than flagged, so a
// caller can let some gather before paying for a pass over all sleepers.
void GrainSolver::State::CompactAsleep() {
    AsleepHoleCount = 0;
    AsleepGrains& s = Asleep;
    CompactBySlot(s.Slot, s.Position, s.Rotation, s.Radius, s.Friction);
    for (size_t i = 0; i < s.Size(); ++i) {
        At(s.Slot[i]).Index = static_cast<int32_t>(i);
    }
}

// Reorders the awake arrays by cell and leaves ids unchanged. No Slot entry may be -1 here, since
// the last loop looks up a slot for each entry.
void GrainSolver::State::SortAwakeByPlace() {
    AwakeGrains& a = Awake;
    const size_t count = a.Size();
    if (count < SORT_FROM) {
        return;
    }
    // Grains near each other go near each other in the lists, so that a grain's neighbours are
    // in the cache lines it already has: the order of cells along a Morton curve, ties kept.
    const float inverse = 0.5f / CellSize();
    glm::ivec3 low(std::numeric_limits<int32_t>::max());
    std::vector<glm::ivec3>& cells = SortCells;
    cells.resize(count);
    JobSystem::ParallelFor(static_cast<int>(count), 2048, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const glm::vec3 c = glm::floor(
                glm::clamp(a.Position[static_cast<size_t>(i)] * inverse, -1.0e6f, 1.0e6f));
            cells[static_cast<size_t>(i)] = glm::ivec3(c);
        }
    });
    // Done on one thread, as every cell feeds the same minimum. Measuring from low makes all
    // coordinates zero or more, as the unsigned codes need.
    for (size_t i = 0; i < count; ++i) {
        low = glm::min(low, cells[i]);
    }
    std::vector<uint32_t>& codes = SortCodes;
    codes.resize(count);
    JobSystem::ParallelFor(static_cast<int>(count), 2048, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            // Each axis has ten bits, so cells 1023 or more from low share the last one. That
            // costs only locality. Cell (3, 0, 1) gets code 9 | 4 = 13.
            const glm::ivec3 cell = glm::min(cells[static_cast<size_t>(i)] - low, glm::ivec3(1023));
            codes[static_cast<size_t>(i)] = SpreadBits(static_cast<uint32_t>(cell.x))
                                            | SpreadBits(static_cast<uint32_t>(cell.y)) << 1
                                            | SpreadBits(static_cast<uint32_t>(cell.z)) << 2;
        }
    });
    // A stable radix sort, ten bits a pass.
    std::vector<int32_t>& order = SortOrder;
    std::vector<int32_t>& next = SortScratch;
    order.resize(count);
    next.resize(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = static_cast<int32_t>(i);
    }
    // One entry more than there are digits: counting digit d at d + 1 makes the running sum leave
    // the start of d in counts[d]. Digits 2, 0, 2 give starts 0 for digit 0 and 1 for digit 2.
    std::vector<uint32_t> counts(1025);
    // The lowest digit goes first; each pass keeps the order of equal digits, so after the third
    // the order follows all thirty bits.
    for (int shift = 0; shift < 30; shift += 10) {
        std::fill(counts.begin(), counts.end(), 0u);
        for (size_t i = 0; i < count; ++i) {
            ++counts[((codes[static_cast<size_t>(order[i])] >> shift) & 1023u) + 1];
        }
        for (size_t b = 0; b < 1024; ++b) {
            counts[b + 1] += counts[b];
        }
        for (size_t i = 0; i < count; ++i) {
            const int32_t grain = order[i];
            // The start doubles as a write cursor, and reading order from front to back is what
            // keeps ties in place.
            next[counts[(codes[static_cast<size_t>(grain)] >> shift) & 1023u]++] = grain;
        }
        order.swap(next);
    }
    // Grains that stayed in their cells keep their order: nothing to move.
    size_t moved = 0;
    while (moved < count && order[moved] == static_cast<int32_t>(moved)) {
        ++moved;
    }
    // The order is the identity, so both the arrays and the slots' indices are already right.
    if (moved == count) {
        return;
    }
    // Every list at once, into arrays kept from step to step: one hand-out instead of one a list,
    // and no allocation.
    AwakeGrains& sorted = SortedGrains;
    // Sized before the parallel part, where each job then writes only its own range of elements.
    ForEachArray(a, sorted, [count](auto& from, auto& to) {
        (void)from;
        to.resize(count);
    });
    JobSystem::ParallelFor(static_cast<int>(count), 2048, [&](int begin, int end) {
        ForEachArray(a, sorted, [&](auto& from, auto& to) {
            for (int i = begin; i < end; ++i) {
                to[static_cast<size_t>(i)] =
                    from[static_cast<size_t>(order[static_cast<size_t>(i)])];
            }
        });
    });
    // The old arrays become the scratch space of the next sort.
    ForEachArray(a, sorted, [](auto& from, auto& to) { from.swap(to); });
    for (size_t i = 0; i < count; ++i) {
        At(a.Slot[i]).Index = static_cast<int32_t>(i);
    }
}

// [Grains]

GrainSolver::GrainSolver(const PhysicsSettings& settings)
    : _state(std::make_unique<State>(settings)) {}

// Defined here, where State is a complete type, as unique_ptr needs that to delete it.
GrainSolver::~GrainSolver() = default;

// The slot comes first because AppendAwake reads the material from it. The returned id stays the
// same through sleep, compaction and sorting.
int32_t GrainSolver::AddGrain(Entity owner, const GrainMaterial& material, const BodyPose& pose,
                              const Velocity& speed) {
    State& state = *_state;
    const int32_t slot = state.AllocateSlot(owner, material);
    state.AppendAwake(slot, pose, speed);
    return slot;
}

// The local pose is relative to the parent. parentPose is used only when this is the parent's
// first group; an existing group keeps its own pose, which SetParentPose changes.
int32_t GrainSolver::AddStuckGrain(Entity owner, const GrainMaterial& material, Entity parent,
                                   const BodyPose& local, const BodyPose& parentPose) {
    State& state = *_state;
    const int32_t slot = state.AllocateSlot(owner, material);
    int32_t g = state.FindGroup(parent);
    if (g < 0) {
        g = state.MakeGroup(parent, parentPose);
    }
    StuckGroup& group = state.Groups[static_cast<size_t>(g)];
    GrainSlot& grain = state.At(slot);
    grain.List = GrainList::Stuck;
    grain.Group = g;
    grain.Index = static_cast<int32_t>(group.Slot.size());
    group.Position.push_back(local.Position);
    group.Rotation.push_back(glm::normalize(local.Rotation));
    group.Radius.push_back(material.Radius);
    group.Friction.push_back(material.Friction);
    group.Slot.push_back(slot);
    ++group.Live;
    group.GridDirty = true;
    return slot;
}

// Leaves a hole in the grain's list so that other indices stay valid until the next compaction.
void GrainSolver::RemoveGrain(int32_t id) {
    State& state = *_state;
    GrainSlot& grain = state.At(id);
    // World space, as wake spheres are: for a stuck grain GetPose alone would give a place
    // relative to its parent.
    const glm::vec3 at = GetWorldPose(id).Position;
    const auto index = static_cast<size_t>(grain.Index);
    switch (grain.List) {
        case GrainList::Awake:
            state.Awake.Slot[index] = -1;
            state.AwakeHoles = true;
            break;
        case GrainList::Asleep:
            state.Asleep.Slot[index] = -1;
            ++state.AsleepHoleCount;
            break;
        case GrainList::Stuck: {
            StuckGroup& group = state.Groups[static_cast<size_t>(grain.Group)];
            group.Slot[index] = -1;
            --group.Live;
            group.GridDirty = true;
            break;
        }
        case GrainList::None:
            // Returning here skips ReleaseSlot, so a slot in no list is not put on the free list
            // again.
            return;
    }
    // What rested on it must not sleep on in mid-air.
    state.WakeSpheres.emplace_back(at, grain.Material.Radius);
    state.ReleaseSlot(id);
}

// For loose grains only. A sleeper is moved to the awake list under the same id, and the sphere at
// its old place wakes what leaned on it there.
void GrainSolver::SetGrainState(int32_t id, const BodyPose& pose, const Velocity& speed) {
    State& state = *_state;
    GrainSlot& grain = state.At(id);
    Expect(grain.List == GrainList::Awake || grain.List == GrainList::Asleep,
           "setting the state of a grain that is not loose");
    state.BumpEpoch(id);
    if (grain.List == GrainList::Asleep) {
        const auto index = static_cast<size_t>(grain.Index);
        state.WakeSpheres.emplace_back(state.Asleep.Position[index], grain.Material.Radius);
        // The old index must be used up before AppendAwake, which overwrites List and Index in the
        // same slot.
        state.Asleep.Slot[index] = -1;
        ++state.AsleepHoleCount;
        state.AppendAwake(id, pose, speed);
        return;
    }
    const auto i = static_cast<size_t>(grain.Index);
    AwakeGrains& awake = state.Awake;
    awake.Position[i] = pose.Position;
    awake.Previous[i] = pose.Position;
    awake.Rotation[i] = glm::normalize(pose.Rotation);
    awake.Velocity[i] = speed.Linear;
    awake.Predicted[i] = speed.Linear;
    awake.Spin[i] = speed.Angular;
    // The grain has to be quiet for the full time again before it can count as resting.
    awake.QuietTime[i] = 0.0f;
}

void GrainSolver::SetStuckPose(int32_t id, const BodyPose& local) {
    State& state = *_state;
    const GrainSlot& grain = state.At(id);
    Expect(grain.List == GrainList::Stuck, "moving a grain that is not stuck");
    // Wakes both places, so this sphere must be queued before the pose changes. With an unturned
    // parent at x = 10, moving from local x = 1 to 3 queues spheres at 11 and 13.
    state.WakeSpheres.emplace_back(GetWorldPose(id).Position, grain.Material.Radius);
    StuckGroup& group = state.Groups[static_cast<size_t>(grain.Group)];
    const auto index = static_cast<size_t>(grain.Index);
    group.Position[index] = local.Position;
    group.Rotation[index] = glm::normalize(local.Rotation);
    group.GridDirty = true;
    state.BumpEpoch(id);
    state.WakeSpheres.emplace_back(GetWorldPose(id).Position, grain.Material.Radius);
}

// For a stuck grain the pose is relative to its parent; for a loose one it is in world space. A
// slot in no list gives a default pose.
BodyPose GrainSolver::GetPose(int32_t id) const {
    const State& state = *_state;
    const GrainSlot& grain = state.At(id);
    const auto i = static_cast<size_t>(grain.Index);
    switch (grain.List) {
        case GrainList::Awake:
            return {state.Awake.Position[i], state.Awake.Rotation[i]};
        case GrainList::Asleep:
            return {state.Asleep.Position[i], state.Asleep.Rotation[i]};
        case GrainList::Stuck: {
            const StuckGroup& group = state.Groups[static_cast<size_t>(grain.Group)];
            return {group.Position[i], group.Rotation[i]};
        }
        case GrainList::None:
            break;
    }
    return {};
}

BodyPose GrainSolver::GetWorldPose(int32_t id) const {
    const State& state = *_state;
    const GrainSlot& grain = state.At(id);
    const BodyPose pose = GetPose(id);
    if (grain.List != GrainList::Stuck) {
        return pose;
    }
    const BodyPose& parent = state.Groups[static_cast<size_t>(grain.Group)].Pose;
    // The parent's rotation is applied first to the offset, then the parent's position is added.
    // With the parent at (10, 0, 0), turned 90 degrees about z, local (1, 0, 0) ends at (10, 1,
    // 0).
    return {parent.Position + parent.Rotation * pose.Position, parent.Rotation * pose.Rotation};
}

// Only awake grains store a velocity. A stuck grain gives the default one even if its parent
// moves.
Velocity GrainSolver::GetVelocity(int32_t id) const {
    const State& state = *_state;
    const GrainSlot& grain = state.At(id);
    if (grain.List != GrainList::Awake) {
        return {};
    }
    const auto i = static_cast<size_t>(grain.Index);
    return {state.Awake.Velocity[i], state.Awake.Spin[i]};
}

bool GrainSolver::IsAsleep(int32_t id) const {
    return _state->At(id).List == GrainList::Asleep;
}

bool GrainSolver::IsStuck(int32_t id) const {
    return _state->At(id).List == GrainList::Stuck;
}

Entity GrainSolver::GetParent(int32_t id) const {
    const State& state = *_state;
    const GrainSlot& grain = state.At(id);
    return grain.List == GrainList::Stuck ? state.Groups[static_cast<size_t>(grain.Group)].Parent
                                          : Entity{};
}

// The reference points into the slot: removing the grain resets it and adding others may move it,
// so copy what must last.
const GrainMaterial& GrainSolver::GetMaterial(int32_t id) const {
    return _state->At(id).Material;
}

// [Parents]

void GrainSolver::SetParentPose(Entity parent, const BodyPose& pose) {
    // A parent without a group is ignored. StepPose is left as it was, so the two poses may differ
    // after this call.
    const int32_t g = _state->FindGroup(parent);
    if (g >= 0) {
        _state->Groups[static_cast<size_t>(g)].Pose = pose;
    }
}

// Null also for a group that has lost its last grain but is not yet freed. The pointer goes into
// Groups, so it must not be kept across adding grains or compacting.
const BodyPose* GrainSolver::FindParentPose(Entity parent) const {
    const int32_t g = _state->FindGroup(parent);
    return g >= 0 && _state->Groups[static_cast<size_t>(g)].Live > 0
               ? &_state->Groups[static_cast<size_t>(g)].Pose
               : nullptr;
}

void GrainSolver::GetParents(std::vector<Entity>& out) const {
    out.clear();
    for (const StuckGroup& group : _state->Groups) {
        if (group.Alive && group.Live > 0) {
            out.push_back(group.Parent);
        }
    }
    // Group numbers are reused and so depend on past adds and removals; sorting makes the result
    // depend only on which parents there are.
    std::sort(out.begin(), out.end());
}

// [Colliders]

int32_t GrainSolver::AddCollider(const GrainColliderDesc& desc, GrainShape shape,
                                 const BodyPose& pose) {
    State& state = *_state;
    int32_t id = 0;
    if (!state.FreeColliders.empty()) {
        id = state.FreeColliders.back();
        state.FreeColliders.pop_back();
    } else {
        id = static_cast<int32_t>(state.Colliders.size());
        state.Colliders.emplace_back();
    }
    GrainCollider& collider = state.Colliders[static_cast<size_t>(id)];
    // Read before the reset and carried on, so a reused id never repeats its last epoch: removed
    // at 4 it goes to 5, and the next collider there starts at 6.
    const uint32_t epoch = collider.Epoch + 1;
    collider = GrainCollider{};
    collider.Alive = true;
    collider.Desc = desc;
    collider.Shape = std::move(shape);
    collider.Pose = pose;
    collider.StepPose = pose;
    collider.Epoch = epoch;
    // Sleepers it appears among must find out.
    state.QueueWakeBox(collider.Shape, pose);
    return id;
}

// Moves only Pose; StepPose stays, so the old and the new place are both still known.
void GrainSolver::SetColliderPose(int32_t id, const BodyPose& pose) {
    GrainCollider& collider = _state->Colliders[static_cast<size_t>(id)];
    collider.Pose = pose;
    ++collider.Epoch;
    _state->KeptStale = true;
}

void GrainSolver::RemoveCollider(int32_t id) {
    State& state = *_state;
    GrainCollider& collider = state.Colliders[static_cast<size_t>(id)];
    // Whatever it held up wakes.
    state.QueueWakeBox(collider.Shape, collider.Pose);
    // The entry stays in the array, so that other ids hold, and keeps its shape; loops over
    // Colliders must therefore check Alive.
    collider.Alive = false;
    ++collider.Epoch;
    state.KeptStale = true;
    state.FreeColliders.push_back(id);
}

// [Results]

std::vector<CollisionEvent>& GrainSolver::GetCollisionEvents() {
    return _state->Collisions;
}

std::vector<TriggerEvent>& GrainSolver::GetTriggerEvents() {
    return _state->Triggers;
}

std::vector<MovedBody>& GrainSolver::GetMovedBodies() {
    return _state->Moved;
}

// A view, not a copy: it holds only as long as the list behind it is unchanged.
std::span<const Entity> GrainSolver::GetFaulted() const {
    return _state->Faulted;
}

const GrainActivity& GrainSolver::GetActivity() const {
    return _state->Activity;
}

// Gives the length of the list, so grains removed since the last CompactLists are still in the
// number.
int GrainSolver::CountAwake() const {
    return static_cast<int>(_state->Awake.Size());
}

// Goes through the slots rather than list lengths, which may include holes. Takes time in
// proportion to all slots ever made, free ones too.
GrainStats GrainSolver::GetStats() const {
    const State& state = *_state;
    GrainStats stats;
    for (const GrainSlot& slot : state.Slots) {
        stats.Awake += slot.List == GrainList::Awake ? 1 : 0;
        stats.Asleep += slot.List == GrainList::Asleep ? 1 : 0;
        stats.Stuck += slot.List == GrainList::Stuck ? 1 : 0;
    }
    for (const GrainCollider& collider : state.Colliders) {
        stats.Colliders += collider.Alive ? 1 : 0;
    }
    for (const StuckGroup& group : state.Groups) {
        stats.Parents += group.Alive && group.Live > 0 ? 1 : 0;
    }
    stats.KeptContacts = static_cast<int>(state.Kept.size());
    return stats;
}

// Folds the arrays in list order, so the same grains in another order give another hash. Two runs
// match only if their adds, removals, compactions and sorts left the lists alike. Materials,
// colliders and parent poses are not part of it.
uint64_t GrainSolver::HashState() const {
    const State& state = *_state;
    uint64_t hash = 14695981039346656037ull;
    const AwakeGrains& a = state.Awake;
    hash = MixAll(hash, a.Slot);
    hash = MixAll(hash, a.Position);
    hash = MixAll(hash, a.Velocity);
    hash = MixAll(hash, a.Spin);
    hash = MixAll(hash, a.Rotation);
    hash = MixAll(hash, a.QuietTime);
    hash = MixAll(hash, state.Asleep.Slot);
    hash = MixAll(hash, state.Asleep.Position);
    hash = MixAll(hash, state.Asleep.Rotation);
    for (const StuckGroup& group : state.Groups) {
        hash = MixAll(hash, group.Slot);
        hash = MixAll(hash, group.Position);
    }
    return hash;
}

} // namespace engine::granular
