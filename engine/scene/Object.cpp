#include "engine/scene/Object.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace engine {

namespace {

// Slots live in pages that never move, so a worker can test a generation while the main thread
// adds pages. A slot's generation is odd while an object holds it and even while it is free.
constexpr uint32_t PAGE_SIZE = 4096;
constexpr uint32_t MAX_PAGES = 4096;

struct Page {
    std::array<std::atomic<uint32_t>, PAGE_SIZE> Generations{};
};

struct Registry {
    std::array<std::atomic<Page*>, MAX_PAGES> Pages{};
    std::vector<std::unique_ptr<Page>> Owned;
    std::vector<uint32_t> FreeIndices;
    uint32_t NextIndex = 1;
    int Alive = 0;

    std::atomic<uint32_t>& Generation(uint32_t index) {
        Page* page = Pages[index / PAGE_SIZE].load(std::memory_order_acquire);
        return page->Generations[index % PAGE_SIZE];
    }

    uint32_t Allocate() {
        if (!FreeIndices.empty()) {
            const uint32_t index = FreeIndices.back();
            FreeIndices.pop_back();
            return index;
        }
        const uint32_t index = NextIndex++;
        const uint32_t page = index / PAGE_SIZE;
        Expect(page < MAX_PAGES, "too many live objects");
        if (Pages[page].load(std::memory_order_relaxed) == nullptr) {
            Owned.push_back(std::make_unique<Page>());
            // Release: a reader that sees the page also sees its zeroed generations.
            Pages[page].store(Owned.back().get(), std::memory_order_release);
        }
        return index;
    }
};

// Never destroyed: objects owned by other statics may outlive any destructor order we could pick.
Registry& Objects() {
    static Registry& registry = *new Registry;
    return registry;
}

} // namespace

Object::Object() {
    Registry& registry = Objects();
    const uint32_t index = registry.Allocate();
    const uint32_t generation = registry.Generation(index).load(std::memory_order_relaxed) + 1;
    registry.Generation(index).store(generation, std::memory_order_release);
    _id = {index, generation};
    ++registry.Alive;
}

Object::~Object() {
    Registry& registry = Objects();
    registry.Generation(_id.Index).store(_id.Generation + 1, std::memory_order_release);
    registry.FreeIndices.push_back(_id.Index);
    --registry.Alive;
}

bool Object::IsAlive(ObjectId id) {
    if (id.IsNull() || id.Index / PAGE_SIZE >= MAX_PAGES) {
        return false;
    }
    Page* page = Objects().Pages[id.Index / PAGE_SIZE].load(std::memory_order_acquire);
    return page != nullptr
           && page->Generations[id.Index % PAGE_SIZE].load(std::memory_order_acquire)
                  == id.Generation;
}

int Object::CountAlive() {
    return Objects().Alive;
}

} // namespace engine
