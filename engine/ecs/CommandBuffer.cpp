/*
 * Records entity changes from many threads and later plays them on the world in one fixed order.
 * Each thread appends records, a header and a padded payload, to its own stream. Playback cuts the
 * streams into sorted runs, merges these by sort key, job, sequence and stream, and executes the
 * records one by one. Entities made by a recorded command are known by placeholders until playback
 * fills _resolved with the real ones. The pending records can also be saved and restored, with
 * shared values written as slots of the world.
 */
#include "engine/ecs/CommandBuffer.h"

#include "engine/core/Assert.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace engine {

namespace {

constexpr uint32_t PAYLOAD_ALIGNMENT = 8;

// Rounds up to a multiple of 8: 0 stays 0, 1 becomes 8 and 9 becomes 16. All walks over a stream
// must step by this padded size, or they lose the next header.
constexpr uint32_t Padded(uint32_t bytes) {
    return (bytes + PAYLOAD_ALIGNMENT - 1) / PAYLOAD_ALIGNMENT * PAYLOAD_ALIGNMENT;
}

} // namespace

// One stream per possible thread index, made up front, so Append can pick its stream without a
// lock.
CommandBuffer::CommandBuffer(World& world)
    : _world(&world)
    , _streams(static_cast<size_t>(JobSystem::GetMaxThreadIndexCount())) {}

CommandBuffer::~CommandBuffer() = default;

// [Recording]

std::byte* CommandBuffer::Append(int sortKey, Kind kind, ComponentTypeId type, Entity target,
                                 Entity source, uint32_t bytes) {
    // Writes the header and reserves the payload, which the caller must fill through the returned
    // pointer. That pointer holds until this thread's next append, which may move the stream.
    const int streamIndex = JobSystem::GetCurrentThreadIndex();
    Stream& stream = _streams[static_cast<size_t>(streamIndex)];
    const uint32_t needed = static_cast<uint32_t>(sizeof(Header)) + Padded(bytes);
    if (stream.Size + needed > stream.Capacity) {
        // Doubling keeps copies rare, and the other two values cover a large record and the first
        // one. With 4080 of 4096 bytes used, a record of 48 gives max(8192, 4128, 4096) = 8192.
        const uint32_t capacity = std::max({stream.Capacity * 2, stream.Size + needed, 4096u});
        auto grown = std::make_unique_for_overwrite<std::byte[]>(capacity);
        if (stream.Size > 0) {
            std::memcpy(grown.get(), stream.Bytes.get(), stream.Size);
        }
        stream.Bytes = std::move(grown);
        stream.Capacity = capacity;
    }
    const Header header{
        sortKey, JobSystem::GetCurrentJobId(), stream.NextSequence++, bytes, target, source, type,
        kind};
    std::byte* at = stream.Bytes.get() + stream.Size;
    std::memcpy(at, &header, sizeof(Header));
    stream.Size += needed;
    ++stream.CommandCount;
    return at + sizeof(Header);
}

Entity CommandBuffer::RecordInstantiate(int sortKey, Entity source) {
    Stream& stream = _streams[static_cast<size_t>(JobSystem::GetCurrentThreadIndex())];
    const int streamIndex = static_cast<int>(&stream - _streams.data());
    // The index holds the number within the stream and the version holds the stream, both shifted
    // by one and negated so that 0 is also negative. The third placeholder of stream 0 has index
    // -3 and version -1.
    const Entity placeholder{-(1 + stream.NextPlaceholder++), -(1 + streamIndex)};
    Append(sortKey, Kind::Instantiate, 0, placeholder, source, 0);
    return placeholder;
}

Entity CommandBuffer::RecordCreate(int sortKey) {
    Stream& stream = _streams[static_cast<size_t>(JobSystem::GetCurrentThreadIndex())];
    const int streamIndex = static_cast<int>(&stream - _streams.data());
    // Numbered as in RecordInstantiate and from the same counter, so the two kinds never share a
    // placeholder within a stream.
    const Entity placeholder{-(1 + stream.NextPlaceholder++), -(1 + streamIndex)};
    Append(sortKey, Kind::Create, 0, placeholder, {}, 0);
    return placeholder;
}

// The entity is not checked here; playback skips the command if the entity is gone by then.
void CommandBuffer::RecordDestroy(int sortKey, Entity entity) {
    Append(sortKey, Kind::Destroy, 0, entity, {}, 0);
}

void CommandBuffer::RecordRemove(int sortKey, Entity entity, ComponentTypeId type) {
    Append(sortKey, Kind::Remove, type, entity, {}, 0);
}

// Reads all streams without a lock, so no thread may be recording at the same time.
int CommandBuffer::GetCommandCount() const {
    int count = 0;
    for (const Stream& stream : _streams) {
        count += stream.CommandCount;
    }
    return count;
}

// Keeps the allocated bytes for the next recording. Placeholder numbers start again, so one kept
// from before could name a different new entity afterwards.
void CommandBuffer::Clear() {
    for (Stream& stream : _streams) {
        stream.Size = 0;
        stream.NextSequence = 0;
        stream.NextPlaceholder = 0;
        stream.CommandCount = 0;
    }
}

// [Saved state]

Result<void> CommandBuffer::SaveState(StateWriter& out) const {
    // RestoreState reads the fields in this same order: the stream count, then for each stream its
    // size, counters and raw records.
    out.Put(static_cast<uint32_t>(_streams.size()));
    std::vector<uint8_t> bytes;
    for (const Stream& stream : _streams) {
        // The records are edited for saving, so this works on a copy and leaves the pending ones
        // playable.
        bytes.assign(reinterpret_cast<const uint8_t*>(stream.Bytes.get()),
                     reinterpret_cast<const uint8_t*>(stream.Bytes.get()) + stream.Size);
        for (uint32_t offset = 0; offset < stream.Size;) {
            Header header;
            std::memcpy(&header, bytes.data() + offset, sizeof(Header));
            const bool typed = header.What == Kind::Add || header.What == Kind::Set;
            if (typed && GetComponentTypeInfo(header.Type).Kind == ComponentKind::Shared) {
                // A shared value holds pointers: name it by its slot in the world instead, which
                // a restored world has too.
                uint8_t* payload = bytes.data() + offset + sizeof(Header);
                const int32_t slot = _world->FindSharedSlot(header.Type, payload);
                if (slot < 0) {
                    return Error("a pending change of shared component '{}' names a value the "
                                 "world does not hold",
                                 GetComponentTypeInfo(header.Type).Name);
                }
                // The record keeps its length, so the offsets of later records still hold.
                // Clearing it first keeps the old pointer bytes out of the saved data.
                std::memset(payload, 0, header.PayloadBytes);
                std::memcpy(payload, &slot, sizeof(slot));
            }
            offset += static_cast<uint32_t>(sizeof(Header)) + Padded(header.PayloadBytes);
        }
        out.Put(stream.Size);
        out.Put(stream.NextSequence);
        out.Put(stream.NextPlaceholder);
        out.Put(stream.CommandCount);
        out.PutBytes(bytes);
    }
    return Ok();
}

// Tells whether a payload length is possible for this command and component, because playback
// copies and divides by these sizes without checking again.
bool CommandBuffer::PayloadFits(Kind kind, const ComponentTypeInfo& info, uint32_t bytes) {
    switch (kind) {
        case Kind::Add:
            if (info.Kind == ComponentKind::Tag) {
                return bytes == 0;
            }
            // Zero bytes is an add without a value, for which Execute passes a null pointer.
            return (info.Kind == ComponentKind::Data || info.Kind == ComponentKind::Shared)
                   && (bytes == info.ValueSize || bytes == 0);
        case Kind::Set:
            return (info.Kind == ComponentKind::Data || info.Kind == ComponentKind::Shared)
                   && bytes == info.ValueSize;
        case Kind::Remove:
            return bytes == 0;
        case Kind::BufferAdd:
        case Kind::BufferSet:
        case Kind::BufferAppend:
            // The test for a positive size comes first because the remainder, and later the
            // division in AppendElements, need it. With elements of 4 bytes, 12 bytes are three
            // elements and 10 are refused.
            return info.Kind == ComponentKind::Buffer && info.ValueSize > 0
                   && bytes % info.ValueSize == 0;
        default:
            return false;
    }
}

Result<void> CommandBuffer::RestoreState(StateReader& in) {
    const auto streamCount = in.Get<uint32_t>();
    if (streamCount > 4096) {
        return Error("a command buffer has {} streams", streamCount);
    }
    Clear();
    // The streams never shrink, since threads index them directly. Those beyond the saved count
    // stay empty after Clear.
    if (_streams.size() < streamCount) {
        _streams.resize(streamCount);
    }
    for (uint32_t s = 0; s < streamCount && in.IsGood(); ++s) {
        Stream& stream = _streams[s];
        const auto size = in.Get<uint32_t>();
        stream.NextSequence = in.Get<uint32_t>();
        stream.NextPlaceholder = in.Get<int32_t>();
        stream.CommandCount = in.Get<int32_t>();
        // The size is compared with what the reader still has before memory is reserved, so a
        // damaged size cannot cause a huge allocation.
        if (!in.IsGood() || size > in.GetRemaining() || stream.NextPlaceholder < 0) {
            Clear();
            return Error("a command buffer is cut short");
        }
        if (stream.Capacity < size) {
            stream.Bytes = std::make_unique_for_overwrite<std::byte[]>(size);
            stream.Capacity = size;
        }
        stream.Size = size;
        in.GetBytes({reinterpret_cast<uint8_t*>(stream.Bytes.get()), size});
        int32_t commands = 0;
        for (uint32_t offset = 0; offset < size; ++commands) {
            Header header;
            // The loop condition keeps offset below size, so this subtraction cannot wrap.
            if (size - offset < sizeof(Header)) {
                Clear();
                return Error("a command buffer record is cut short");
            }
            std::memcpy(&header, stream.Bytes.get() + offset, sizeof(Header));
            const auto kind = static_cast<uint8_t>(header.What);
            // The sum is 64 bits wide, but Padded works in 32 and can wrap: a payload of
            // 4294967295 bytes pads to 0. The separate comparison of PayloadBytes with size
            // catches that.
            const uint64_t end = uint64_t{offset} + sizeof(Header) + Padded(header.PayloadBytes);
            bool sound = kind <= static_cast<uint8_t>(Kind::BufferAppend) && end <= size
                         && header.PayloadBytes <= size;
            // Execute uses these numbers as indexes into _resolved without a check, so they must
            // be in range here.
            if (sound && (header.What == Kind::Create || header.What == Kind::Instantiate)) {
                // A made entity's placeholder is its own stream's, below the stream's count.
                sound = header.Target.Version == -(1 + static_cast<int32_t>(s))
                        && header.Target.Index < 0
                        && -header.Target.Index - 1 < stream.NextPlaceholder;
            } else if (sound && header.What != Kind::Destroy) {
                const Result<ComponentTypeId> type = in.MapType(header.Type);
                if (!type) {
                    Clear();
                    return type.Error();
                }
                // The mapped type id is written back into the stream below, because playback reads
                // the header from there.
                header.Type = *type;
                const ComponentTypeInfo& info = GetComponentTypeInfo(*type);
                sound = PayloadFits(header.What, info, header.PayloadBytes);
                std::memcpy(stream.Bytes.get() + offset, &header, sizeof(Header));
                if (sound && info.Kind == ComponentKind::Shared && header.PayloadBytes > 0) {
                    std::byte* payload = stream.Bytes.get() + offset + sizeof(Header);
                    int32_t slot = -1;
                    std::memcpy(&slot, payload, sizeof(slot));
                    // Undoes the replacement in SaveState: the slot is looked up and the value
                    // copied over it. The world's shared values must therefore be restored before
                    // this runs.
                    const void* value = _world->GetSharedSlotValue(*type, slot);
                    sound = value != nullptr;
                    if (sound) {
                        std::memcpy(payload, value, header.PayloadBytes);
                    }
                }
            }
            if (!sound) {
                Clear();
                return Error("a command buffer record makes no sense");
            }
            offset = static_cast<uint32_t>(end);
        }
        if (commands != stream.CommandCount) {
            Clear();
            return Error("a command buffer's count of records is wrong");
        }
    }
    // The loop over the streams also ends when the reader fails, so that case has to be told apart
    // from success.
    if (!in.IsGood()) {
        Clear();
        return Error("a command buffer is cut short");
    }
    return Ok();
}

// [Playback]

PlaybackStats CommandBuffer::Playback() {
    _world->ExpectStructuralChangeAllowed();
    // Jobs may still be recording or reading chunks, so they must finish before the streams are
    // read and the world changes.
    _world->CompleteAllJobs();
    PlaybackStats stats;
    // One entry per placeholder, null until its command has run, so a command that comes before
    // the creation finds a null entity.
    _resolved.resize(_streams.size());
    for (size_t i = 0; i < _streams.size(); ++i) {
        _resolved[i].assign(static_cast<size_t>(_streams[i].NextPlaceholder), Entity{});
    }

    std::vector<Run> runs;
    CollectRuns(runs);
    PlayMerged(runs, stats);
    // The runs point into the streams by offset, so the streams may be emptied only after the
    // merge.
    Clear();
    return stats;
}

// Cuts each stream where its order goes down. Within one job, the sort keys 1, 1, 3, 2, 5 give two
// runs: 1, 1, 3 and 2, 5.
void CommandBuffer::CollectRuns(std::vector<Run>& runs) const {
    for (uint32_t s = 0; s < _streams.size(); ++s) {
        const Stream& stream = _streams[s];
        uint32_t offset = 0;
        Key previous{};
        while (offset < stream.Size) {
            Header header;
            std::memcpy(&header, stream.Bytes.get() + offset, sizeof(Header));
            const Key key{header.SortKey, header.JobId, header.Sequence, s};
            // Within a stream the sequence grows, so a run goes on while sort key and job do not
            // go down.
            if (offset == 0
                || std::tie(key.SortKey, key.JobId) < std::tie(previous.SortKey, previous.JobId)) {
                runs.push_back(Run{s, offset, offset, key});
            }
            previous = key;
            offset += static_cast<uint32_t>(sizeof(Header)) + Padded(header.PayloadBytes);
            runs.back().End = offset;
        }
    }
}

void CommandBuffer::PlayMerged(std::vector<Run>& runs, PlaybackStats& stats) {
    // A merge of the runs: take the run whose next record comes first and play it up to the next
    // record of any other run. A parallel job's threads each record whole ranges of entities, so
    // this plays long stretches between heap operations.
    const auto later = [](const Run& a, const Run& b) {
        // The standard heap puts the greatest element in front; comparing the other way round puts
        // the run with the earliest record there.
        return b.First < a.First;
    };
    std::make_heap(runs.begin(), runs.end(), later);
    while (!runs.empty()) {
        // This moves the earliest run to the back, which leaves the next earliest in front as the
        // limit. With runs 1, 1, 3 and 2, 5, the first plays 1, 1 and stops at 3, the second plays
        // 2 and stops at 5, then 3 and 5 follow.
        std::pop_heap(runs.begin(), runs.end(), later);
        Run& run = runs.back();
        const bool last = runs.size() == 1;
        const Key limit = last ? Key{} : runs.front().First;
        const std::byte* bytes = _streams[run.Stream].Bytes.get();
        bool more = false;
        while (run.Begin < run.End) {
            Header header;
            std::memcpy(&header, bytes + run.Begin, sizeof(Header));
            const Key key{header.SortKey, header.JobId, header.Sequence, run.Stream};
            if (!last && limit < key) {
                // The heap orders runs by First, so it must name the next unplayed record before
                // the run is pushed back.
                run.First = key;
                more = true;
                break;
            }
            // The payload pointer leads into the stream itself, so nothing may record into this
            // buffer while it plays.
            Execute(header, bytes + run.Begin + sizeof(Header), stats);
            run.Begin += static_cast<uint32_t>(sizeof(Header)) + Padded(header.PayloadBytes);
        }
        if (more) {
            std::push_heap(runs.begin(), runs.end(), later);
        } else {
            runs.pop_back();
        }
    }
}

// Reverses the numbering of placeholders: index -3 with version -1 reads _resolved[0][2]. A
// placeholder outside the table gives a null entity, and a real entity is returned as it is.
Entity CommandBuffer::Resolve(Entity entity) const {
    if (!entity.IsPlaceholder()) {
        return entity;
    }
    const auto stream = static_cast<size_t>(-entity.Version - 1);
    const auto index = static_cast<size_t>(-entity.Index - 1);
    if (stream >= _resolved.size() || index >= _resolved[stream].size()) {
        return {};
    }
    return _resolved[stream][index];
}

// Gives Resolve the plain function shape that RemapEntities calls; the context is the command
// buffer.
Entity CommandBuffer::ResolveForRemap(const void* context, Entity entity) {
    return static_cast<const CommandBuffer*>(context)->Resolve(entity);
}

// Replaces placeholders inside component values, working on a copy so the record stays as written.
// The result may lie in _scratch and then holds only until the next call.
const std::byte* CommandBuffer::Remapped(const Header& header, const std::byte* payload,
                                         int count) {
    const ComponentTypeInfo& info = GetComponentTypeInfo(header.Type);
    if (info.RemapEntities == nullptr || header.PayloadBytes == 0) {
        return payload;
    }
    _scratch.assign(payload, payload + header.PayloadBytes);
    info.RemapEntities(_scratch.data(), count, &ResolveForRemap, this);
    return _scratch.data();
}

void CommandBuffer::AppendElements(Entity entity, const Header& header, const std::byte* payload) {
    const ComponentTypeInfo& info = GetComponentTypeInfo(header.Type);
    const int count = static_cast<int>(header.PayloadBytes / info.ValueSize);
    if (count == 0) {
        return;
    }
    const std::byte* elements = Remapped(header, payload, count);
    auto& buffer =
        *static_cast<detail::BufferHeader*>(_world->GetComponentRaw(entity, header.Type, true));
    // Reserving may move the elements, so their address is taken afterwards. Adding two 4-byte
    // elements to three reserves room for 5 and copies 8 bytes to byte offset 12.
    detail::ReserveBuffer(buffer, static_cast<int>(info.ValueSize),
                          static_cast<int>(info.InlineCapacity), buffer.Size + count);
    std::memcpy(detail::BufferData(buffer) + static_cast<size_t>(buffer.Size) * info.ValueSize,
                elements, header.PayloadBytes);
    buffer.Size += count;
}

void CommandBuffer::Execute(const Header& header, const std::byte* payload, PlaybackStats& stats) {
    World& world = *_world;
    if (header.What == Kind::Create || header.What == Kind::Instantiate) {
        Entity made;
        if (header.What == Kind::Create) {
            made = world.CreateEntity();
        } else {
            made = world.Instantiate(Resolve(header.Source));
        }
        const auto stream = static_cast<size_t>(-header.Target.Version - 1);
        // Stored even when null, so later commands on a failed instantiation are skipped as stale
        // too.
        _resolved[stream][static_cast<size_t>(-header.Target.Index - 1)] = made;
        ++(made.IsNull() ? stats.SkippedStale : stats.Played);
        return;
    }
    const Entity target = Resolve(header.Target);
    // Checked at the moment of play, because an earlier command in the same playback may have
    // destroyed the target.
    if (!world.Exists(target)) {
        ++stats.SkippedStale;
        return;
    }
    switch (header.What) {
        case Kind::Destroy:
            world.Destroy(target);
            break;
        case Kind::Add:
            world.AddComponentRaw(target, header.Type,
                                  header.PayloadBytes > 0 ? Remapped(header, payload, 1) : nullptr);
            break;
        case Kind::Set:
            if (!world.SetComponentRaw(target, header.Type, Remapped(header, payload, 1))) {
                ++stats.SkippedMissing;
                return;
            }
            break;
        case Kind::Remove:
            world.RemoveComponentRaw(target, header.Type);
            break;
        case Kind::BufferAdd:
            // The component must be there before AppendElements, which uses its buffer header
            // without a check.
            world.AddComponentRaw(target, header.Type, nullptr);
            AppendElements(target, header, payload);
            break;
        case Kind::BufferSet:
        case Kind::BufferAppend:
            if (!world.HasRaw(target, header.Type)) {
                ++stats.SkippedMissing;
                return;
            }
            if (header.What == Kind::BufferSet) {
                // A set is an append to an emptied buffer: three old elements and two new ones
                // leave two.
                static_cast<detail::BufferHeader*>(world.GetComponentRaw(target, header.Type, true))
                    ->Size = 0;
            }
            AppendElements(target, header, payload);
            break;
        case Kind::Create:
        case Kind::Instantiate:
            break;
    }
    // Reached by commands that were carried out; the skipped ones returned earlier with their own
    // count.
    ++stats.Played;
}

} // namespace engine
