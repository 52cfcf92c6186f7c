#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace engine {

/// Writes values as their bytes, for saving state that must come back bit for bit (the same build
/// reads it). Only trivially copyable values: their bytes are all there is to them.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out)
        : _out(&out) {}

    template <class T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        _out->insert(_out->end(), bytes, bytes + sizeof(T));
    }

    /// The count, then the values.
    template <class T>
    void PutVector(const std::vector<T>& values) {
        static_assert(std::is_trivially_copyable_v<T>);
        Put(static_cast<uint64_t>(values.size()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
        _out->insert(_out->end(), bytes, bytes + values.size() * sizeof(T));
    }

    /// Raw bytes, no count.
    void PutBytes(std::span<const uint8_t> bytes) {
        _out->insert(_out->end(), bytes.begin(), bytes.end());
    }

private:
    std::vector<uint8_t>* _out;
};

/// Reads what a ByteWriter wrote. A read past the end, or a count larger than what is left,
/// fails the reader for good (and reads zeroes): check IsGood once at the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes)
        : _bytes(bytes) {}

    template <class T>
    T Get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (!_good || _bytes.size() - _at < sizeof(T)) {
            _good = false;
            return value;
        }
        std::memcpy(&value, _bytes.data() + _at, sizeof(T));
        _at += sizeof(T);
        return value;
    }

    template <class T>
    void Get(T& value) {
        value = Get<T>();
    }

    template <class T>
    void GetVector(std::vector<T>& values) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto count = Get<uint64_t>();
        if (!_good || count > (_bytes.size() - _at) / sizeof(T)) {
            _good = false;
            values.clear();
            return;
        }
        values.resize(static_cast<size_t>(count));
        if (count == 0)
            return; // an empty vector's data may be null, which memcpy must not get
        std::memcpy(values.data(), _bytes.data() + _at, static_cast<size_t>(count) * sizeof(T));
        _at += static_cast<size_t>(count) * sizeof(T);
    }

    /// Fills into with the next into.size() bytes; fails the reader (and zeroes into) when fewer
    /// are left.
    void GetBytes(std::span<uint8_t> into) {
        if (into.empty()) {
            return; // an empty span's data may be null, which memset and memcpy must not get
        }
        if (!_good || _bytes.size() - _at < into.size()) {
            _good = false;
            std::memset(into.data(), 0, into.size());
            return;
        }
        std::memcpy(into.data(), _bytes.data() + _at, into.size());
        _at += into.size();
    }

    /// Steps over the next count bytes (failing when fewer are left).
    void Skip(size_t count) {
        if (!_good || _bytes.size() - _at < count) {
            _good = false;
            return;
        }
        _at += count;
    }

    /// How many bytes are left to read.
    size_t GetRemaining() const { return _good ? _bytes.size() - _at : 0; }

    /// Fails the reader for good: a value it read makes no sense.
    void Fail() { _good = false; }

    bool IsGood() const { return _good; }

    bool IsAtEnd() const { return _at == _bytes.size(); }

private:
    std::span<const uint8_t> _bytes;
    size_t _at = 0;
    bool _good = true;
};

} // namespace engine
