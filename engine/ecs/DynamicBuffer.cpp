/*
 * Grows, frees and deep-copies the storage behind a buffer header, which is either the bytes right
 * after the header or a malloc block. A null Heap means inline, and BufferData picks between the
 * two.
 */
#include "engine/ecs/DynamicBuffer.h"

#include <algorithm>
#include <cstdlib>

namespace engine::detail {

void ReserveBuffer(BufferHeader& header, int elementSize, int inlineCapacity, int capacity) {
    // While inline, the limit comes from the caller, not from header.Capacity, which FreeBuffer
    // resets to 0.
    const int current = header.Heap != nullptr ? header.Capacity : inlineCapacity;
    if (capacity <= current) {
        return;
    }
    // Doubling keeps repeated appends cheap: with 8 inline elements, asking for 9 gives max(9, 16,
    // 4) = 16.
    const int grown = std::max({capacity, current * 2, 4});
    // Plain malloc: the elements are trivially copyable and the chunk slot owns the block.
    auto* heap = static_cast<std::byte*>(
        std::malloc(static_cast<size_t>(grown) * static_cast<size_t>(elementSize)));
    Expect(heap != nullptr, "out of memory for a dynamic buffer");
    // Must run before Heap is freed or replaced, since BufferData still has to find the old
    // elements.
    std::memcpy(heap, BufferData(header),
                static_cast<size_t>(header.Size) * static_cast<size_t>(elementSize));
    std::free(header.Heap);
    header.Heap = heap;
    header.Capacity = grown;
}

void FreeBuffer(BufferHeader& header) {
    std::free(header.Heap);
    header.Heap = nullptr;
    header.Size = 0;
    header.Capacity = 0;
}

void CopyBuffer(BufferHeader& target, const BufferHeader& source, int elementSize,
                int inlineCapacity) {
    // Drops the old header without freeing it, so target must own no heap block.
    target = BufferHeader{};
    ReserveBuffer(target, elementSize, inlineCapacity, source.Size);
    std::memcpy(BufferData(target), BufferData(source),
                static_cast<size_t>(source.Size) * static_cast<size_t>(elementSize));
    target.Size = source.Size;
}

} // namespace engine::detail
