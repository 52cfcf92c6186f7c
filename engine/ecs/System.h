#pragma once

#include "engine/core/Result.h"
#include "engine/ecs/StateStream.h"
#include "engine/ecs/SystemContext.h"

#include <memory>
#include <optional>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class World;

/// Coarse place of a system within its group: systems run phase by phase, and by their
/// update-after and update-before constraints (then creation order) within a phase.
enum class SystemPhase {
    First,  // command-buffer playback at the start of a group
    Normal, // game systems
    Late,   // work on what the game systems wrote (transforms)
    Last,   // command-buffer playback at the end of a group
};

/// Per-frame logic over a world's entities, updated on the main thread by its group.
///
/// A derived system declares its place in its constructor or OnCreate (UpdateInGroup, UpdateAfter,
/// UpdateBefore, SetPhase; the default group is the simulation group) and does its work in
/// OnUpdate through the context. It updates only in frames where one of its selections matches
/// something (see SystemContext::RequireForUpdate), unless SetAlwaysUpdate(true). Each system's
/// class comment lists what it reads, writes and records.
class System {
public:
    virtual ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    /// Runs OnUpdate when ShouldUpdate says so. Main thread; a group calls it.
    void Update();

    /// True when the system updates this frame: always-update, or its selections match.
    bool ShouldUpdate() const;

    World& GetWorld() const { return *_world; }

    /// The type name of the system (messages, frame timings).
    std::string_view GetName() const { return _name; }

    /// The group this system belongs to; none for the root groups.
    const std::optional<std::type_index>& GetGroupType() const { return _group; }

    SystemPhase GetPhase() const { return _phase; }

    const std::vector<std::type_index>& GetUpdateAfter() const { return _after; }

    const std::vector<std::type_index>& GetUpdateBefore() const { return _before; }

    /// Writes the fields a restored world needs to go on exactly as this one (timers, last
    /// positions, flags); nothing by default. Main thread, with every job complete.
    virtual Result<void> SaveState(StateWriter& out) const {
        (void)out;
        return Ok();
    }

    /// Reads back what SaveState wrote. On an error the world is half restored: throw it away.
    virtual Result<void> RestoreState(StateReader& in) {
        (void)in;
        return Ok();
    }

    /// The world's change version at this system's last update (0 before the first).
    uint32_t GetLastUpdateVersion() const;

protected:
    System();

    /// Once, when the world makes the system.
    virtual void OnCreate(SystemContext& context) { (void)context; }

    /// Each frame in which the system updates.
    virtual void OnUpdate(SystemContext& context) = 0;

    /// Once, when the world is destroyed (its entities still exist).
    virtual void OnDestroy(SystemContext& context) { (void)context; }

    template <class Group>
    void UpdateInGroup() {
        _group = std::type_index(typeid(Group));
    }

    /// For root groups, which the world updates itself.
    void UpdateInNoGroup() { _group.reset(); }

    /// Updates after the system of type Other when both are in the same group.
    template <class Other>
    void UpdateAfter() {
        _after.emplace_back(typeid(Other));
    }

    /// Updates before the system of type Other when both are in the same group.
    template <class Other>
    void UpdateBefore() {
        _before.emplace_back(typeid(Other));
    }

    void SetPhase(SystemPhase phase) { _phase = phase; }

    /// Opts out of "only when the selections match": the system updates every frame.
    void SetAlwaysUpdate(bool always) { _alwaysUpdate = always; }

private:
    friend class World;

    void Attach(World& world, std::string_view name);
    void Create();
    void Destroy();
    void SetLastUpdateVersion(uint32_t version);

    World* _world = nullptr;
    std::unique_ptr<SystemContext> _context;
    std::string_view _name;
    std::optional<std::type_index> _group;
    SystemPhase _phase = SystemPhase::Normal;
    std::vector<std::type_index> _after;
    std::vector<std::type_index> _before;
    bool _alwaysUpdate = false;
};

} // namespace engine
