// The grain solver's state as bytes and back: everything a step reads that an earlier step left,
// so that a solver restored from them goes on exactly as the one saved would have.

#include "engine/core/ByteStream.h"
#include "engine/physics/granular/GrainSolver.h"
#include "engine/physics/granular/GrainSolverState.h"

#include <fmt/format.h>

#include <span>

namespace engine::granular {

namespace {

// Writes the solver's state field by field into one flat run of bytes and reads it back in the
// same order. The bytes carry no field names, so each Put needs its Get at the same place and of
// the same type, and a change of layout needs a new VERSION. Groups and colliders hold vectors of
// their own, so they go one by one behind a count. The search grids are left out and built again
// on restoring, and the settings stay those of the solver that restores.
constexpr uint32_t MAGIC = 0x534E5247; // "GRNS"
constexpr uint32_t VERSION = 1;

// ForEachArray walks two sets of arrays in step; here both are the same set and the second is
// ignored. Its order is the order in the bytes, for GetAwake too.
void PutAwake(ByteWriter& out, const AwakeGrains& a) {
    ForEachArray(a, a, [&out](const auto& array, const auto&) { out.PutVector(array); });
}

void GetAwake(ByteReader& in, AwakeGrains& a) {
    ForEachArray(a, a, [&in](auto& array, auto&) { in.GetVector(array); });
}

// Each array is read with a length of its own, while the solver uses one index across them all, so
// every length must equal Size().
bool SameSizes(const AwakeGrains& a) {
    bool same = true;
    ForEachArray(a, a, [&same, n = a.Size()](const auto& array, const auto&) {
        same = same && array.size() == n;
    });
    return same;
}

// The finished shape is stored, not made again from the collider's description: MakeGrainShape
// needs the hull's points, and Kind may have turned from ConvexMesh to Box there.
void PutShape(ByteWriter& out, const GrainShape& shape) {
    out.Put(shape.Kind);
    out.Put(shape.Centre);
    out.Put(shape.HalfExtents);
    out.Put(shape.Radius);
    out.Put(shape.HalfHeight);
    out.PutVector(shape.Faces);
    out.PutVector(shape.Corners);
    out.Put(shape.Low);
    out.Put(shape.High);
}

void GetShape(ByteReader& in, GrainShape& shape) {
    in.Get(shape.Kind);
    in.Get(shape.Centre);
    in.Get(shape.HalfExtents);
    in.Get(shape.Radius);
    in.Get(shape.HalfHeight);
    in.GetVector(shape.Faces);
    in.GetVector(shape.Corners);
    in.Get(shape.Low);
    in.Get(shape.High);
}

} // namespace

void GrainSolver::SaveState(std::vector<uint8_t>& bytes) const {
    const State& s = *_state;
    ByteWriter out(bytes);
    out.Put(MAGIC);
    out.Put(VERSION);
    out.Put(s.MaxRadius);
    out.Put(s.LastSubstep);
    out.PutVector(s.Slots);
    out.PutVector(s.Epochs);
    out.PutVector(s.FreeSlots);
    PutAwake(out, s.Awake);
    out.PutVector(s.Asleep.Position);
    out.PutVector(s.Asleep.Rotation);
    out.PutVector(s.Asleep.Radius);
    out.PutVector(s.Asleep.Friction);
    out.PutVector(s.Asleep.Slot);
    // Counts go out as 64 bits, so that the layout does not depend on the width of size_t.
    out.Put(static_cast<uint64_t>(s.Groups.size()));
    for (const StuckGroup& group : s.Groups) {
        out.Put(group.Parent);
        out.Put(group.Alive);
        out.Put(group.Pose);
        out.Put(group.StepPose);
        out.PutVector(group.Position);
        out.PutVector(group.Rotation);
        out.PutVector(group.Radius);
        out.PutVector(group.Friction);
        out.PutVector(group.Slot);
        out.Put(group.Live);
        // The grid itself is not written; this flag tells RestoreState whether there was an
        // up-to-date one to build again.
        out.Put(group.GridDirty);
        out.Put(group.Low);
        out.Put(group.High);
    }
    out.PutVector(s.FreeGroups);
    out.Put(static_cast<uint64_t>(s.Colliders.size()));
    for (const GrainCollider& collider : s.Colliders) {
        out.Put(collider.Alive);
        out.Put(collider.Desc);
        PutShape(out, collider.Shape);
        out.Put(collider.Pose);
        out.Put(collider.StepPose);
        // IsCurrent compares this with the epoch a kept contact remembers; with another number
        // here, the contacts kept for sleepers would be dropped as stale.
        out.Put(collider.Epoch);
    }
    out.PutVector(s.FreeColliders);
    out.Put(s.AwakeHoles);
    out.Put(static_cast<uint64_t>(s.AsleepHoleCount));
    out.Put(s.AsleepGridDirty);
    out.Put(static_cast<uint64_t>(s.AsleepGridCount));
    out.Put(static_cast<uint64_t>(s.RecentCount));
    out.Put(s.KeptStale);
    out.PutVector(s.WakeSpheres);
    out.PutVector(s.WakeBoxes);
    // Wakes asked for in the last substep wait here, by slot, until the next PrepareStep moves
    // those grains to the awake list.
    out.PutVector(s.WakeRequests);
    // Entry k of Kept belongs to entry k of Collisions, whose front part holds the kept events;
    // the step's own events follow them.
    out.PutVector(s.Kept);
    out.PutVector(s.KeptForTriggers);
    out.PutVector(s.KeptTriggers);
    out.PutVector(s.PendingKept);
    out.PutVector(s.PendingKeptEvents);
    out.PutVector(s.PendingKeptTriggers);
    out.PutVector(s.Collisions);
    // PrepareStep clears or refills Triggers, Moved and Faulted, so these are the last step's
    // results rather than input to the next.
    out.PutVector(s.Triggers);
    out.PutVector(s.Moved);
    out.PutVector(s.Faulted);
    out.Put(s.Activity);
}

// Everything is read into a separate State that replaces the solver's own only after the checks,
// so a returned error leaves the solver as it was.
Result<void> GrainSolver::RestoreState(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    if (in.Get<uint32_t>() != MAGIC) {
        return Error("grain state: not a saved grain state");
    }
    if (const auto version = in.Get<uint32_t>(); version != VERSION) {
        return Error("grain state: version {} cannot be read (this build reads {})", version,
                     VERSION);
    }
    State s(_state->Settings);
    in.Get(s.MaxRadius);
    in.Get(s.LastSubstep);
    in.GetVector(s.Slots);
    in.GetVector(s.Epochs);
    in.GetVector(s.FreeSlots);
    GetAwake(in, s.Awake);
    in.GetVector(s.Asleep.Position);
    in.GetVector(s.Asleep.Rotation);
    in.GetVector(s.Asleep.Radius);
    in.GetVector(s.Asleep.Friction);
    in.GetVector(s.Asleep.Slot);
    const auto groups = in.Get<uint64_t>();
    // The count comes from the bytes, so the loop also ends once reading fails; a damaged count
    // would otherwise go on adding empty groups.
    for (uint64_t g = 0; g < groups && in.IsGood(); ++g) {
        StuckGroup& group = s.Groups.emplace_back();
        in.Get(group.Parent);
        in.Get(group.Alive);
        in.Get(group.Pose);
        in.Get(group.StepPose);
        in.GetVector(group.Position);
        in.GetVector(group.Rotation);
        in.GetVector(group.Radius);
        in.GetVector(group.Friction);
        in.GetVector(group.Slot);
        in.Get(group.Live);
        in.Get(group.GridDirty);
        in.Get(group.Low);
        in.Get(group.High);
    }
    in.GetVector(s.FreeGroups);
    const auto colliders = in.Get<uint64_t>();
    for (uint64_t c = 0; c < colliders && in.IsGood(); ++c) {
        GrainCollider& collider = s.Colliders.emplace_back();
        in.Get(collider.Alive);
        in.Get(collider.Desc);
        GetShape(in, collider.Shape);
        in.Get(collider.Pose);
        in.Get(collider.StepPose);
        in.Get(collider.Epoch);
    }
    in.GetVector(s.FreeColliders);
    in.Get(s.AwakeHoles);
    s.AsleepHoleCount = static_cast<size_t>(in.Get<uint64_t>());
    in.Get(s.AsleepGridDirty);
    s.AsleepGridCount = static_cast<size_t>(in.Get<uint64_t>());
    s.RecentCount = static_cast<size_t>(in.Get<uint64_t>());
    in.Get(s.KeptStale);
    in.GetVector(s.WakeSpheres);
    in.GetVector(s.WakeBoxes);
    in.GetVector(s.WakeRequests);
    in.GetVector(s.Kept);
    in.GetVector(s.KeptForTriggers);
    in.GetVector(s.KeptTriggers);
    in.GetVector(s.PendingKept);
    in.GetVector(s.PendingKeptEvents);
    in.GetVector(s.PendingKeptTriggers);
    in.GetVector(s.Collisions);
    in.GetVector(s.Triggers);
    in.GetVector(s.Moved);
    in.GetVector(s.Faulted);
    in.Get(s.Activity);
    const size_t asleep = s.Asleep.Slot.size();
    // Lists that are used by a common index must agree in length, and the grid counts must fit the
    // asleep list, because first() and subspan() below require it. With 1000 sleepers, counts of
    // 900 and 100 pass, while 900 and 101 do not.
    const bool sound =
        in.IsGood() && in.IsAtEnd() && SameSizes(s.Awake) && s.Epochs.size() == s.Slots.size()
        && s.Asleep.Position.size() == asleep && s.Asleep.Rotation.size() == asleep
        && s.Asleep.Radius.size() == asleep && s.Asleep.Friction.size() == asleep
        && s.AsleepGridCount + s.RecentCount <= asleep && s.Kept.size() <= s.Collisions.size()
        && s.KeptForTriggers.size() == s.KeptTriggers.size()
        && s.PendingKept.size() == s.PendingKeptEvents.size()
        && s.PendingKept.size() == s.PendingKeptTriggers.size();
    if (!sound) {
        return Error("grain state: cut short or inconsistent ({} bytes)", bytes.size());
    }
    // The grids are built again from the lists, as they were built: the same points, the same
    // order, the same cells.
    const float reach = s.CellSize();
    // A dirty grid is left unbuilt, since the next RebuildGrids compacts the asleep list and
    // builds it whole.
    if (!s.AsleepGridDirty) {
        // The first AsleepGridCount sleepers go into the main grid and the RecentCount after them
        // into the recent one: with 900 and 100, entries 0 to 899 and 900 to 999. Woken sleepers
        // not yet compacted away keep their positions, so indices and cells stay the same.
        s.AsleepGrid.Build(std::span(s.Asleep.Position).first(s.AsleepGridCount), reach);
        if (s.RecentCount > 0) {
            s.RecentGrid.Build(
                std::span(s.Asleep.Position).subspan(s.AsleepGridCount, s.RecentCount), reach);
        }
    }
    for (StuckGroup& group : s.Groups) {
        // Low and High were read with the group, so only the grid is missing; RebuildGrids sets
        // all three for a dirty group once it has live grains.
        if (group.Alive && !group.GridDirty) {
            group.Grid.Build(group.Position, reach);
        }
    }
    *_state = std::move(s);
    return Ok();
}

} // namespace engine::granular
