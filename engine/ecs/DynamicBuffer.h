#pragma once

#include "engine/core/Assert.h"
#include "engine/ecs/ComponentType.h"

#include <cstring>
#include <span>
#include <type_traits>

namespace engine {

namespace detail {

/// Makes room for capacity elements, moving inline elements to the heap when they no longer fit.
void ReserveBuffer(BufferHeader& header, int elementSize, int inlineCapacity, int capacity);

/// Frees the heap storage of a buffer (its chunk slot is about to be reused).
void FreeBuffer(BufferHeader& header);

/// Makes target (a fresh, empty slot) a deep copy of source.
void CopyBuffer(BufferHeader& target, const BufferHeader& source, int elementSize,
                int inlineCapacity);

inline std::byte* BufferData(BufferHeader& header) {
    return header.Heap != nullptr ? header.Heap : reinterpret_cast<std::byte*>(&header + 1);
}

inline const std::byte* BufferData(const BufferHeader& header) {
    return header.Heap != nullptr ? header.Heap : reinterpret_cast<const std::byte*>(&header + 1);
}

} // namespace detail

/// A view of one entity's dynamic buffer of T, kept in its chunk up to T::BUFFER_INLINE_CAPACITY
/// elements and on the heap beyond. DynamicBuffer<const T> reads only. Valid until the next
/// structural change of the world; never keep one across frames (keep the entity instead).
template <class T>
class DynamicBuffer {
public:
    using Element = std::remove_const_t<T>;
    static_assert(BufferElementType<Element>, "a buffer element declares BUFFER_INLINE_CAPACITY");

    DynamicBuffer() = default;

    explicit DynamicBuffer(detail::BufferHeader* header)
        : _header(header) {}

    /// False for a view of nothing (a lookup on an entity without the buffer).
    bool IsValid() const { return _header != nullptr; }

    int Size() const { return _header->Size; }

    bool IsEmpty() const { return _header->Size == 0; }

    /// Elements that fit before the next reallocation.
    int GetCapacity() const {
        return _header->Heap != nullptr ? _header->Capacity : Element::BUFFER_INLINE_CAPACITY;
    }

    /// True once the elements have moved to the heap.
    bool IsOnHeap() const { return _header->Heap != nullptr; }

    T& operator[](int index) const {
        Expect(index >= 0 && index < _header->Size, "buffer index out of range");
        return Data()[index];
    }

    T* begin() const { return Data(); }

    T* end() const { return Data() + _header->Size; }

    std::span<T> AsSpan() const { return {Data(), static_cast<size_t>(_header->Size)}; }

    /// Appends an element, spilling to the heap past the inline capacity.
    void Add(const Element& value) const requires(!std::is_const_v<T>) {
        Reserve(_header->Size + 1);
        std::memcpy(static_cast<void*>(Data() + _header->Size), &value, sizeof(Element));
        ++_header->Size;
    }

    /// Sets the number of elements; new ones are zero.
    void Resize(int size) const requires(!std::is_const_v<T>) {
        Expect(size >= 0, "negative buffer size");
        Reserve(size);
        if (size > _header->Size) {
            std::memset(static_cast<void*>(Data() + _header->Size), 0,
                        sizeof(Element) * static_cast<size_t>(size - _header->Size));
        }
        _header->Size = size;
    }

    /// Removes the element at index, keeping the order of the others.
    void RemoveAt(int index) const requires(!std::is_const_v<T>) {
        Expect(index >= 0 && index < _header->Size, "buffer index out of range");
        Element* data = Data();
        std::memmove(static_cast<void*>(data + index), data + index + 1,
                     sizeof(Element) * static_cast<size_t>(_header->Size - index - 1));
        --_header->Size;
    }

    /// Removes every element; heap storage is kept for reuse.
    void Clear() const requires(!std::is_const_v<T>) { _header->Size = 0; }

    /// Makes room for capacity elements.
    void Reserve(int capacity) const requires(!std::is_const_v<T>) {
        if (capacity > GetCapacity()) {
            detail::ReserveBuffer(*_header, sizeof(Element), Element::BUFFER_INLINE_CAPACITY,
                                  capacity);
        }
    }

private:
    T* Data() const { return reinterpret_cast<T*>(detail::BufferData(*_header)); }

    detail::BufferHeader* _header = nullptr;
};

} // namespace engine
