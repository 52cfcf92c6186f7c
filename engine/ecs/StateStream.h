#pragma once

#include "engine/core/ByteStream.h"
#include "engine/core/Result.h"
#include "engine/ecs/ComponentType.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Writes the saved state of a world and its systems. Component types go as this process's ids;
/// the table that names them comes first, so that a reader can map them to its own.
class StateWriter {
public:
    explicit StateWriter(std::vector<uint8_t>& out)
        : _bytes(out) {}

    ByteWriter& Bytes() { return _bytes; }

    template <class T>
    void Put(const T& value) {
        _bytes.Put(value);
    }

    template <class T>
    void PutVector(const std::vector<T>& values) {
        _bytes.PutVector(values);
    }

    void PutBytes(std::span<const uint8_t> bytes) { _bytes.PutBytes(bytes); }

    void PutString(std::string_view text);

    /// The table of every registered component type: id, name, kind and value size.
    void PutTypeTable();

private:
    ByteWriter _bytes;
};

/// Reads what a StateWriter wrote, mapping the saving process's component type ids to this one's
/// by name. A failed read fails the reader for good (see ByteReader); check IsGood.
class StateReader {
public:
    explicit StateReader(std::span<const uint8_t> bytes)
        : _bytes(bytes) {}

    /// A reader of a part of the same state, sharing this one's type table.
    StateReader(std::span<const uint8_t> bytes, const StateReader& types)
        : _bytes(bytes)
        , _localOf(types._localOf)
        , _savedNames(types._savedNames) {}

    ByteReader& Bytes() { return _bytes; }

    void GetBytes(std::span<uint8_t> into) { _bytes.GetBytes(into); }

    size_t GetRemaining() const { return _bytes.GetRemaining(); }

    /// Fails the reader for good (a value it read makes no sense).
    void Fail() { _bytes.Fail(); }

    template <class T>
    T Get() {
        return _bytes.Get<T>();
    }

    template <class T>
    void Get(T& value) {
        _bytes.Get(value);
    }

    template <class T>
    void GetVector(std::vector<T>& values) {
        _bytes.GetVector(values);
    }

    /// A string of at most maxBytes (longer fails the reader).
    std::string GetString(size_t maxBytes = 4096);

    /// Reads the type table. Refuses a type this process knows under the same name but with
    /// another kind or size; types it does not know map to nothing (see MapType).
    Result<void> GetTypeTable();

    /// This process's id of a saved component type id; an error naming the type when it has none.
    Result<ComponentTypeId> MapType(uint16_t savedId) const;

    /// Reads a saved type id and maps it.
    Result<ComponentTypeId> GetType() { return MapType(Get<uint16_t>()); }

    bool IsGood() const { return _bytes.IsGood(); }

    bool IsAtEnd() const { return _bytes.IsAtEnd(); }

private:
    static constexpr int32_t UNKNOWN = -1;

    ByteReader _bytes;
    std::vector<int32_t> _localOf;        // by saved id: this process's id, or UNKNOWN
    std::vector<std::string> _savedNames; // by saved id, for messages
};

} // namespace engine
