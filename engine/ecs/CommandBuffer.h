#pragma once

#include "engine/ecs/ComponentType.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/StateStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace engine {

class World;

/// What one playback did.
struct PlaybackStats {
    int Played = 0;         // commands carried out
    int SkippedStale = 0;   // commands on entities that no longer exist (a second destroy too)
    int SkippedMissing = 0; // sets and appends on a component the entity lacks

    PlaybackStats& operator+=(const PlaybackStats& other) {
        Played += other.Played;
        SkippedStale += other.SkippedStale;
        SkippedMissing += other.SkippedMissing;
        return *this;
    }
};

/// Records structural changes (instantiate, create, destroy, add, set and remove components and
/// buffers) for later playback on the main thread, so that jobs can ask for them.
///
/// Playback sorts the records by sort key, then by the id of the job that made them (ids grow in
/// scheduling order), then by recording order within that job, so the result is the same whichever
/// threads ran the jobs. The buffer's own methods use sort key 0: use them on the main thread or in
/// one job at a time. In a parallel job take AsParallelWriter() and key each record by the entity's
/// index in its selection. Instantiate and CreateEntity return a placeholder that later records of
/// the same buffer may name (as target, or inside a component's entity fields); playback resolves
/// it. A record on an entity that is gone by then is skipped and counted, never an error.
class CommandBuffer {
public:
    explicit CommandBuffer(World& world);
    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    /// A handle for recording from many threads at once; copy it into parallel jobs by value.
    class ParallelWriter {
    public:
        ParallelWriter() = default;

        /// A copy of source (every component but the template mark); returns its placeholder.
        Entity Instantiate(int sortKey, Entity source) const {
            return _buffer->RecordInstantiate(sortKey, source);
        }

        /// An entity with no components; returns its placeholder.
        Entity CreateEntity(int sortKey) const { return _buffer->RecordCreate(sortKey); }

        void Destroy(int sortKey, Entity entity) const { _buffer->RecordDestroy(sortKey, entity); }

        /// Adds T (or sets it, when the entity has it by then).
        template <class T>
        void AddComponent(int sortKey, Entity entity, const T& value = T{}) const {
            _buffer->RecordAdd(sortKey, entity, value);
        }

        template <class T>
        void SetComponent(int sortKey, Entity entity, const T& value) const {
            _buffer->RecordSet(sortKey, entity, value);
        }

        template <class T>
        void RemoveComponent(int sortKey, Entity entity) const {
            _buffer->RecordRemove(sortKey, entity, TypeIdOf<T>());
        }

        /// Adds a buffer of T holding elements (emptying any buffer the entity has).
        template <class T>
        void AddBuffer(int sortKey, Entity entity, std::span<const T> elements = {}) const {
            _buffer->RecordBuffer(sortKey, BUFFER_ADD, entity, elements);
        }

        /// Replaces the elements of the entity's buffer of T.
        template <class T>
        void SetBuffer(int sortKey, Entity entity, std::span<const T> elements) const {
            _buffer->RecordBuffer(sortKey, BUFFER_SET, entity, elements);
        }

        template <class T>
        void AppendToBuffer(int sortKey, Entity entity, const T& element) const {
            _buffer->RecordBuffer(sortKey, BUFFER_APPEND, entity, std::span<const T>(&element, 1));
        }

    private:
        friend class CommandBuffer;

        explicit ParallelWriter(CommandBuffer& buffer)
            : _buffer(&buffer) {}

        CommandBuffer* _buffer = nullptr;
    };

    ParallelWriter AsParallelWriter() { return ParallelWriter(*this); }

    Entity Instantiate(Entity source) { return RecordInstantiate(0, source); }

    Entity CreateEntity() { return RecordCreate(0); }

    void Destroy(Entity entity) { RecordDestroy(0, entity); }

    template <class T>
    void AddComponent(Entity entity, const T& value = T{}) {
        RecordAdd(0, entity, value);
    }

    template <class T>
    void SetComponent(Entity entity, const T& value) {
        RecordSet(0, entity, value);
    }

    template <class T>
    void RemoveComponent(Entity entity) {
        RecordRemove(0, entity, TypeIdOf<T>());
    }

    template <class T>
    void AddBuffer(Entity entity, std::span<const T> elements = {}) {
        RecordBuffer(0, BUFFER_ADD, entity, elements);
    }

    template <class T>
    void SetBuffer(Entity entity, std::span<const T> elements) {
        RecordBuffer(0, BUFFER_SET, entity, elements);
    }

    template <class T>
    void AppendToBuffer(Entity entity, const T& element) {
        RecordBuffer(0, BUFFER_APPEND, entity, std::span<const T>(&element, 1));
    }

    /// Carries out the records in order and empties the buffer. Main thread; completes every job
    /// of the world first.
    PlaybackStats Playback();

    /// Drops every record.
    void Clear();

    /// Records made since the last playback. Not while jobs record.
    int GetCommandCount() const;

    bool IsEmpty() const { return GetCommandCount() == 0; }

    /// Writes the records not played back yet, to be played in a restored world. Refuses records
    /// of shared values, which hold pointers. Not while jobs record.
    Result<void> SaveState(StateWriter& out) const;

    /// Replaces the records with saved ones (their component types mapped to this process's).
    Result<void> RestoreState(StateReader& in);

private:
    enum class Kind : uint8_t {
        Create,
        Instantiate,
        Destroy,
        Add,
        Set,
        Remove,
        BufferAdd,
        BufferSet,
        BufferAppend,
    };

    static constexpr Kind BUFFER_ADD = Kind::BufferAdd;
    static constexpr Kind BUFFER_SET = Kind::BufferSet;
    static constexpr Kind BUFFER_APPEND = Kind::BufferAppend;

    struct Header {
        int32_t SortKey;
        uint32_t JobId;
        uint32_t Sequence;
        uint32_t PayloadBytes;
        Entity Target;
        Entity Source;
        ComponentTypeId Type;
        Kind What;
    };

    // One recording thread's records, packed: a Header, then its payload padded to 8 bytes.
    struct alignas(64) Stream {
        std::unique_ptr<std::byte[]> Bytes;
        uint32_t Size = 0;
        uint32_t Capacity = 0;
        uint32_t NextSequence = 0;
        int32_t NextPlaceholder = 0;
        int32_t CommandCount = 0;
    };

    struct Key {
        int32_t SortKey;
        uint32_t JobId;
        uint32_t Sequence;
        uint32_t Stream;

        friend auto operator<=>(const Key&, const Key&) = default;
    };

    // Records of one stream in increasing order: [Begin, End) bytes, First the key at Begin.
    struct Run {
        uint32_t Stream;
        uint32_t Begin;
        uint32_t End;
        Key First;
    };

    // Whether a saved record's payload has the size its kind and component type call for.
    static bool PayloadFits(Kind kind, const ComponentTypeInfo& info, uint32_t bytes);

    Entity RecordInstantiate(int sortKey, Entity source);
    Entity RecordCreate(int sortKey);
    void RecordDestroy(int sortKey, Entity entity);
    void RecordRemove(int sortKey, Entity entity, ComponentTypeId type);

    template <class T>
    void RecordAdd(int sortKey, Entity entity, const T& value) {
        static_assert(!BufferElementType<T>, "use AddBuffer for a dynamic buffer");
        if constexpr (TagComponentType<T>) {
            (void)value;
            Append(sortKey, Kind::Add, TypeIdOf<T>(), entity, {}, 0);
        } else {
            std::memcpy(Append(sortKey, Kind::Add, TypeIdOf<T>(), entity, {}, sizeof(T)), &value,
                        sizeof(T));
        }
    }

    template <class T>
    void RecordSet(int sortKey, Entity entity, const T& value) {
        static_assert(!TagComponentType<T> && !BufferElementType<T>);
        std::memcpy(Append(sortKey, Kind::Set, TypeIdOf<T>(), entity, {}, sizeof(T)), &value,
                    sizeof(T));
    }

    template <class T>
    void RecordBuffer(int sortKey, Kind kind, Entity entity, std::span<const T> elements) {
        static_assert(BufferElementType<T>);
        if (!elements.empty()) {
            std::memcpy(Append(sortKey, kind, TypeIdOf<T>(), entity, {},
                               static_cast<uint32_t>(elements.size_bytes())),
                        elements.data(), elements.size_bytes());
        } else {
            Append(sortKey, kind, TypeIdOf<T>(), entity, {}, 0);
        }
    }

    // Adds a record to the calling thread's stream; returns where its payload goes.
    std::byte* Append(int sortKey, Kind kind, ComponentTypeId type, Entity target, Entity source,
                      uint32_t bytes);

    void CollectRuns(std::vector<Run>& runs) const;
    void PlayMerged(std::vector<Run>& runs, PlaybackStats& stats);
    void Execute(const Header& header, const std::byte* payload, PlaybackStats& stats);
    void AppendElements(Entity entity, const Header& header, const std::byte* payload);
    const std::byte* Remapped(const Header& header, const std::byte* payload, int count);
    Entity Resolve(Entity entity) const;

    static Entity ResolveForRemap(const void* context, Entity entity);

    World* _world;
    std::vector<Stream> _streams;               // one per job thread slot
    std::vector<std::vector<Entity>> _resolved; // per stream, per placeholder, during playback
    std::vector<std::byte> _scratch;
};

} // namespace engine
