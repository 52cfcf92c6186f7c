#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

/// Which GL object a handle names, so that one wrapper can free each kind the right way.
enum class GlObjectKind {
    Buffer,
    Texture,
    Framebuffer,
    Renderbuffer,
    VertexArray,
    Program,
};

/// Frees a GL object of the kind, if the context it was made in (by generation) is still the
/// current one; otherwise the driver freed it with that context already.
void DeleteGlObject(GlObjectKind kind, uint32_t name, uint32_t contextGeneration);

/// The generation of the current GL context (0: none); see GlContext.
uint32_t CurrentGlGeneration();

/// GL objects of the kind that wrappers own now, across the process (leak checks).
int64_t GetLiveGlObjectCount(GlObjectKind kind);

namespace detail {

/// Keeps the live count of a kind: +1 when a wrapper takes a name, -1 when it lets it go.
void CountGlObject(GlObjectKind kind, int delta);

} // namespace detail

/// Owns one GL object name and frees it in its destructor. Move-only; 0 is "none". Made and freed
/// on the main thread, while the context that made it is current.
template <GlObjectKind Kind>
class GlObject {
public:
    GlObject() = default;

    /// Takes a name just made in the current context.
    explicit GlObject(uint32_t name)
        : _name(name)
        , _generation(CurrentGlGeneration()) {
        if (_name != 0) {
            detail::CountGlObject(Kind, 1);
        }
    }

    ~GlObject() { Reset(); }

    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    GlObject(GlObject&& other) noexcept
        : _name(std::exchange(other._name, 0))
        , _generation(other._generation) {}

    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            Reset();
            _name = std::exchange(other._name, 0);
            _generation = other._generation;
        }
        return *this;
    }

    uint32_t Get() const { return _name; }

    explicit operator bool() const { return _name != 0; }

    /// True when the object exists and belongs to the context that is current now. A cache of GPU
    /// data re-creates its objects when this turns false (a test made a new context).
    bool IsUsable() const { return _name != 0 && _generation == CurrentGlGeneration(); }

    void Reset() {
        if (_name != 0) {
            DeleteGlObject(Kind, _name, _generation);
            detail::CountGlObject(Kind, -1);
            _name = 0;
        }
    }

private:
    uint32_t _name = 0;
    uint32_t _generation = 0;
};

using GlBuffer = GlObject<GlObjectKind::Buffer>;
using GlTexture = GlObject<GlObjectKind::Texture>;
using GlFramebuffer = GlObject<GlObjectKind::Framebuffer>;
using GlRenderbuffer = GlObject<GlObjectKind::Renderbuffer>;
using GlVertexArray = GlObject<GlObjectKind::VertexArray>;
using GlProgram = GlObject<GlObjectKind::Program>;

/// Compiles both stages from complete sources (version line included) and links them, in the
/// current context. The error names the program and carries the driver's log.
Result<GlProgram> BuildGlProgram(std::string_view name, const std::string& vertexSource,
                                 const std::string& fragmentSource);

} // namespace engine
