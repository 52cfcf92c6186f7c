#pragma once

#include "engine/core/Assert.h"
#include "engine/ecs/ChunkView.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/SelectionDesc.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobHandle.h"
#include "engine/jobs/JobSystem.h"

#include <array>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class SystemContext;

namespace detail {

// One chunk of a selection with what work on it needs: where its entities start in the
// selection's order, and its shared values.
struct ChunkTask {
    Chunk* Target = nullptr;
    int FirstIndex = 0;
    std::array<const void*, MAX_SHARED_PER_ARCHETYPE> Shared{};
};

// Marks the columns that the selection writes as written at version.
void StampWrites(Chunk& chunk, const SelectionDesc& desc, uint32_t version);

void NoteSelectionUsed(SystemContext& owner, SelectionQuery& query);

template <class Fn>
struct CallableArgs : CallableArgs<decltype(&std::remove_cvref_t<Fn>::operator())> {};

template <class C, class R, class... A>
struct CallableArgs<R (C::*)(A...) const> {
    using Types = std::tuple<A...>;
};

template <class C, class R, class... A>
struct CallableArgs<R (C::*)(A...)> {
    using Types = std::tuple<A...>;
};

template <class P>
struct IsBufferParam : std::false_type {};

template <class T>
struct IsBufferParam<DynamicBuffer<T>> : std::true_type {};

// How one parameter of per-entity work gets its argument from a chunk. Per-entity work takes, in
// any order: Entity, int (its index in the selection), T& (written) or const T& (read) for data
// components, const T& for a shared component, DynamicBuffer<T> (written) or
// DynamicBuffer<const T> (read) for buffers.
template <class P>
struct ParamAccess {
    static_assert(sizeof(P) == 0,
                  "per-entity work takes Entity, int, T&, const T&, or DynamicBuffer<T>");
};

template <class P>
requires std::is_same_v<std::remove_cvref_t<P>, Entity>

struct ParamAccess<P> {
    explicit ParamAccess(const ChunkTask& task)
        : Entities(task.Target->GetEntities()) {}

    Entity Get(int row, int) const { return Entities[row]; }

    static void Check(const SelectionDesc&) {}

    const Entity* Entities;
};

template <class P>
requires std::is_same_v < std::remove_cvref_t<P>,

int > struct ParamAccess<P> {
    explicit ParamAccess(const ChunkTask&) {}

    int Get(int row, int firstIndex) const { return firstIndex + row; }

    static void Check(const SelectionDesc&) {}
};

template <class P>

requires(
    std::is_lvalue_reference_v<
        P> && !std::is_same_v<std::remove_cvref_t<P>, Entity> && !std::is_same_v<std::remove_cvref_t<P>, int> && !IsBufferParam<std::remove_cvref_t<P>>::value
    && !SharedComponentType<std::remove_cvref_t<P>>) struct ParamAccess<P> {
    using Target = std::remove_reference_t<P>;
    using Value = std::remove_const_t<Target>;
    static_assert(!TagComponentType<Value>, "tags have no value: select them with With<Tag>()");
    static_assert(!BufferElementType<Value>, "take a buffer as DynamicBuffer<T>");

    explicit ParamAccess(const ChunkTask& task) {
        const Archetype& archetype = *task.Target->Owner;
        const Column& column =
            archetype
                .GetColumns()[static_cast<size_t>(archetype.GetColumnIndex(TypeIdOf<Value>()))];
        Values = reinterpret_cast<Target*>(task.Target->Data + column.Offset);
    }

    Target& Get(int row, int) const { return Values[row]; }

    static void Check(const SelectionDesc& desc) {
        const ComponentTypeId type = TypeIdOf<Value>();
        Expect(desc.Requires(type), "per-entity work takes a component its selection lacks");
        Expect(std::is_const_v<Target> || desc.Writes(type),
               "per-entity work writes a component its selection only reads");
    }

    Target* Values;
};

template <class P>

requires(SharedComponentType<std::remove_cvref_t<P>>) struct ParamAccess<P> {
    using Value = std::remove_cvref_t<P>;
    static_assert(std::is_same_v<P, const Value&>, "shared values are taken as const T&");

    explicit ParamAccess(const ChunkTask& task)
        : Shared(static_cast<const Value*>(task.Shared[static_cast<size_t>(
            task.Target->Owner->GetSharedIndex(TypeIdOf<Value>()))])) {}

    const Value& Get(int, int) const { return *Shared; }

    static void Check(const SelectionDesc& desc) {
        Expect(desc.Requires(TypeIdOf<Value>()),
               "per-entity work takes a shared component its selection lacks");
    }

    const Value* Shared;
};

template <class P>

requires(IsBufferParam<std::remove_cvref_t<P>>::value) struct ParamAccess<P> {
    using View = std::remove_cvref_t<P>;
    using Element = typename View::Element;
    static constexpr bool WRITES = !std::is_same_v<View, DynamicBuffer<const Element>>;

    explicit ParamAccess(const ChunkTask& task) {
        const Archetype& archetype = *task.Target->Owner;
        const Column& column =
            archetype
                .GetColumns()[static_cast<size_t>(archetype.GetColumnIndex(TypeIdOf<Element>()))];
        Base = task.Target->Data + column.Offset;
        Stride = column.Size;
    }

    View Get(int row, int) const {
        return View(reinterpret_cast<BufferHeader*>(Base + static_cast<size_t>(Stride) * row));
    }

    static void Check(const SelectionDesc& desc) {
        const ComponentTypeId type = TypeIdOf<Element>();
        Expect(desc.Requires(type), "per-entity work takes a buffer its selection lacks");
        Expect(!WRITES || desc.Writes(type),
               "per-entity work writes a buffer its selection only reads");
    }

    std::byte* Base;
    uint32_t Stride;
};

template <class Fn, class... Params>
void RunChunk(Fn& fn, const ChunkTask& task, std::tuple<Params...>*) {
    const std::tuple<ParamAccess<Params>...> access{ParamAccess<Params>(task)...};
    const int count = task.Target->Count;
    const int first = task.FirstIndex;
    std::apply(
        [&](const auto&... argument) {
            for (int row = 0; row < count; ++row) {
                fn(argument.Get(row, first)...);
            }
        },
        access);
}

template <class Fn, class... Params>
void CheckParams(const SelectionDesc& desc, std::tuple<Params...>*) {
    (ParamAccess<Params>::Check(desc), ...);
}

template <class Fn>
using ParamTuple = typename CallableArgs<Fn>::Types;

} // namespace detail

/// The entities of a world that match a SelectionDesc, visited chunk by chunk in a fixed order
/// (archetype creation order, then chunk order, then row order), which defines each entity's
/// index in the selection. A Selection is a small value: copy it, keep it in a system.
///
/// Per-entity work is a lambda over some of: Entity, int (index in the selection), `T&` or
/// `const T&` components, `const T&` shared values, `DynamicBuffer<T>` buffers; it may only take
/// what the selection requires, and may only write what the selection writes. Work run with
/// ForEach happens at once on the main thread; Schedule and ScheduleParallel make jobs that wait
/// for other jobs on the same components and for the given dependency. While work runs, entities
/// must not be created, destroyed or changed in shape: record that in a command buffer.
class Selection {
public:
    Selection() = default;

    Selection(World& world, SelectionQuery& query, SystemContext* owner)
        : _world(&world)
        , _query(&query)
        , _owner(owner) {}

    /// The same selection, also requiring Ts (`const T` read, `T` written).
    template <class... Ts>
    Selection With() const {
        SelectionDesc desc = _query->Desc;
        desc.With<Ts...>();
        return Rebuilt(desc);
    }

    /// The same selection, excluding entities that have any of Ts.
    template <class... Ts>
    Selection Without() const {
        SelectionDesc desc = _query->Desc;
        desc.Without<Ts...>();
        return Rebuilt(desc);
    }

    /// The same selection, with access to Ts where chunks have them (chunk-level work).
    template <class... Ts>
    Selection Optional() const {
        SelectionDesc desc = _query->Desc;
        desc.Optional<Ts...>();
        return Rebuilt(desc);
    }

    /// The same selection, letting template entities match.
    Selection IncludeTemplates() const;

    /// The same selection, letting disabled entities match.
    Selection IncludeDisabled() const;

    const SelectionDesc& GetDesc() const { return _query->Desc; }

    /// How many entities match, without visiting them.
    int Count() const;

    bool IsEmpty() const { return Count() == 0; }

    /// The matching entities in selection order.
    std::vector<Entity> GetEntities() const;

    /// Runs fn on every matching entity now, on the main thread, after completing the jobs that
    /// write (or, for written components, use) the selection's components.
    template <class Fn>
    void ForEach(Fn&& fn) const {
        using Params = detail::ParamTuple<Fn>;
        PrepareMainThreadWork<Fn>();
        const uint32_t version = _world->GetChangeVersion();
        _world->BeginIteration();
        for (const detail::ChunkTask& task : CollectChunks()) {
            detail::StampWrites(*task.Target, _query->Desc, version);
            detail::RunChunk(fn, task, static_cast<Params*>(nullptr));
        }
        _world->EndIteration();
    }

    /// Runs fn(ChunkView&, int firstIndex) on every matching chunk now, on the main thread.
    /// Chunk work marks a column written only when it takes it for writing.
    template <class Fn>
    void ForEachChunk(Fn&& fn) const {
        PrepareMainThreadWork<void>();
        const uint32_t version = _world->GetChangeVersion();
        _world->BeginIteration();
        for (const detail::ChunkTask& task : CollectChunks()) {
            ChunkView view(*task.Target, _query->Desc, task.Shared, version);
            fn(view, task.FirstIndex);
        }
        _world->EndIteration();
    }

    /// Schedules fn over every matching entity, one after another on one worker thread.
    template <class Fn>
    JobHandle Schedule(Fn fn, const JobHandle& dependency = {}) const {
        using Params = detail::ParamTuple<Fn>;
        PrepareJob<Fn>();
        return ScheduleTasks(
            [fn](std::vector<detail::ChunkTask>& tasks, const SelectionDesc& desc,
                 uint32_t version) mutable {
                for (const detail::ChunkTask& task : tasks) {
                    detail::StampWrites(*task.Target, desc, version);
                    detail::RunChunk(fn, task, static_cast<Params*>(nullptr));
                }
            },
            dependency);
    }

    /// Schedules fn over every matching entity, chunks spread over the worker threads. Each
    /// chunk is worked on by one thread; fn is copied per batch of chunks.
    template <class Fn>
    JobHandle ScheduleParallel(Fn fn, const JobHandle& dependency = {}) const {
        using Params = detail::ParamTuple<Fn>;
        PrepareJob<Fn>();
        return ScheduleTasks(
            [fn](std::vector<detail::ChunkTask>& tasks, const SelectionDesc& desc,
                 uint32_t version) {
                JobSystem::ParallelFor(static_cast<int>(tasks.size()), 1, [&](int begin, int end) {
                    Fn local = fn;
                    for (int i = begin; i < end; ++i) {
                        const detail::ChunkTask& task = tasks[static_cast<size_t>(i)];
                        detail::StampWrites(*task.Target, desc, version);
                        detail::RunChunk(local, task, static_cast<Params*>(nullptr));
                    }
                });
            },
            dependency);
    }

    /// Schedules fn(ChunkView&, int firstIndex) over the matching chunks, spread over the workers.
    template <class Fn>
    JobHandle ScheduleParallelChunks(Fn fn, const JobHandle& dependency = {}) const {
        PrepareJob<void>();
        return ScheduleTasks(
            [fn](std::vector<detail::ChunkTask>& tasks, const SelectionDesc& desc,
                 uint32_t version) {
                JobSystem::ParallelFor(static_cast<int>(tasks.size()), 1, [&](int begin, int end) {
                    Fn local = fn;
                    for (int i = begin; i < end; ++i) {
                        const detail::ChunkTask& task = tasks[static_cast<size_t>(i)];
                        ChunkView view(*task.Target, desc, task.Shared, version);
                        local(view, task.FirstIndex);
                    }
                });
            },
            dependency);
    }

private:
    using TaskRunner =
        std::function<void(std::vector<detail::ChunkTask>&, const SelectionDesc&, uint32_t)>;

    Selection Rebuilt(const SelectionDesc& desc) const;

    // The matching chunks with their first indices and shared values, in selection order.
    std::vector<detail::ChunkTask> CollectChunks() const;

    // Completes conflicting jobs and tells the owning system its selection is in use.
    template <class Fn>
    void PrepareMainThreadWork() const {
        if constexpr (!std::is_void_v<Fn>) {
            detail::CheckParams<Fn>(_query->Desc, static_cast<detail::ParamTuple<Fn>*>(nullptr));
        }
        CompleteConflictingJobs();
        NoteUse();
    }

    template <class Fn>
    void PrepareJob() const {
        if constexpr (!std::is_void_v<Fn>) {
            detail::CheckParams<Fn>(_query->Desc, static_cast<detail::ParamTuple<Fn>*>(nullptr));
        }
        NoteUse();
    }

    void CompleteConflictingJobs() const;

    void NoteUse() const;

    JobHandle ScheduleTasks(TaskRunner runner, const JobHandle& dependency) const;

    World* _world = nullptr;
    SelectionQuery* _query = nullptr;
    SystemContext* _owner = nullptr; // the system that made it, if any
};

template <class... Ts>
Selection World::Select() {
    return Select(SelectionDesc::Of<Ts...>());
}

} // namespace engine
