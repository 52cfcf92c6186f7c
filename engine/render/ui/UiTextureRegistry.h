#pragma once

#include "engine/render/Texture.h"
#include "engine/ui/UiTexture.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace engine {

/// The textures that UI graphics can name: ids handed out here, resolved when the UI is drawn.
/// Main thread only.
class UiTextureRegistry {
public:
    /// The id under which UI graphics draw the texture (shared until removed).
    UiTexture Add(std::shared_ptr<Texture> texture) {
        const UiTexture id = NewId();
        Set(id, std::move(texture));
        return id;
    }

    /// An id not handed out before, naming nothing until Set (for a texture made with its id).
    UiTexture NewId() { return {_nextId++}; }

    /// Draws the texture under the id from now on.
    void Set(UiTexture id, std::shared_ptr<Texture> texture) {
        _textures[id.Id] = std::move(texture);
    }

    /// Forgets the id; graphics that still name it draw white from then on.
    void Remove(UiTexture texture) { _textures.erase(texture.Id); }

    /// The texture of the id, or null for the white id, an unset one and any id not known.
    Texture* Find(UiTexture texture) const {
        const auto found = _textures.find(texture.Id);
        return found != _textures.end() ? found->second.get() : nullptr;
    }

private:
    std::unordered_map<uint64_t, std::shared_ptr<Texture>> _textures;
    uint64_t _nextId = 1;
};

} // namespace engine
