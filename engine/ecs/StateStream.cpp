/*
 * Carries component type ids between processes that may number their types differently. The writer
 * lists its registry in id order, so an entry's position in the table is its saved id. The reader
 * looks up each entry's name in its own registry and keeps the answers in arrays indexed by saved
 * id. The table has to be read before an id is mapped, because MapType consults just those arrays.
 */
#include "engine/ecs/StateStream.h"

#include <string>
#include <unordered_map>

namespace engine {

namespace {

// More types than any process registers: a larger count is a damaged table.
constexpr uint32_t MAX_SAVED_TYPES = MAX_COMPONENT_TYPES;
constexpr size_t MAX_TYPE_NAME_BYTES = 1024;

} // namespace

void StateWriter::PutString(std::string_view text) {
    _bytes.Put(static_cast<uint32_t>(text.size()));
    for (const char c : text) {
        _bytes.Put(c);
    }
}

void StateWriter::PutTypeTable() {
    const int count = GetComponentTypeCount();
    _bytes.Put(static_cast<uint32_t>(count));
    for (int id = 0; id < count; ++id) {
        const ComponentTypeInfo& info = GetComponentTypeInfo(static_cast<ComponentTypeId>(id));
        PutString(info.Name);
        _bytes.Put(static_cast<uint8_t>(info.Kind));
        _bytes.Put(info.ValueSize);
    }
}

std::string StateReader::GetString(size_t maxBytes) {
    const auto size = _bytes.Get<uint32_t>();
    std::string text;
    if (size > maxBytes) {
        Fail(); // reading on would only take the rest of the bytes as text
        return text;
    }
    // The length was checked against maxBytes first, so a damaged one can't force a huge
    // allocation. If the bytes run out in the loop, the text returned is not the saved string;
    // callers have to check IsGood.
    text.reserve(size);
    for (uint32_t i = 0; i < size && _bytes.IsGood(); ++i) {
        text.push_back(_bytes.Get<char>());
    }
    return text;
}

Result<void> StateReader::GetTypeTable() {
    std::unordered_map<std::string_view, ComponentTypeId> local;
    const int localCount = GetComponentTypeCount();
    for (int id = 0; id < localCount; ++id) {
        local.emplace(GetComponentTypeInfo(static_cast<ComponentTypeId>(id)).Name,
                      static_cast<ComponentTypeId>(id));
    }
    const auto count = _bytes.Get<uint32_t>();
    // Checked before the count sizes the two arrays below.
    if (count > MAX_SAVED_TYPES) {
        return Error("the component type table holds {} types, more than {}", count,
                     MAX_SAVED_TYPES);
    }
    _localOf.assign(count, UNKNOWN);
    _savedNames.assign(count, {});
    for (uint32_t saved = 0; saved < count && _bytes.IsGood(); ++saved) {
        std::string name = GetString(MAX_TYPE_NAME_BYTES);
        const auto kind = _bytes.Get<uint8_t>();
        const auto size = _bytes.Get<uint32_t>();
        const auto found = local.find(name);
        if (found != local.end()) {
            const ComponentTypeInfo& info = GetComponentTypeInfo(found->second);
            // Saved values are raw bytes, so a type whose kind or size has changed can't be read
            // back under the same name.
            if (static_cast<uint8_t>(info.Kind) != kind || info.ValueSize != size) {
                return Error("component '{}' was saved with {} bytes, this build has {}", name,
                             size, info.ValueSize);
            }
            // A name not found here stays UNKNOWN and does no harm until MapType is asked for it.
            _localOf[saved] = found->second;
        }
        _savedNames[saved] = std::move(name);
    }
    if (!_bytes.IsGood()) {
        return Error("the component type table is cut short");
    }
    return {};
}

Result<ComponentTypeId> StateReader::MapType(uint16_t savedId) const {
    // Guards both arrays: a table of 3 types accepts ids 0 to 2.
    if (savedId >= _localOf.size()) {
        return Error("component type {} is not in the saved type table", savedId);
    }
    if (_localOf[savedId] == UNKNOWN) {
        return Error("component '{}' is unknown to this build", _savedNames[savedId]);
    }
    return static_cast<ComponentTypeId>(_localOf[savedId]);
}

} // namespace engine
