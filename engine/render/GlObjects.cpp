/*
 * Frees GL objects by kind, counts the live ones and builds shader programs. GlObject wrappers
 * call in here with the name and context generation they stored, and deletion goes ahead only if
 * that generation is still current. The counts are atomics shared by the whole process, while the
 * GL calls need the right context to be current.
 */
#include "engine/render/GlObjects.h"

#include "engine/render/GlContext.h"

#include <GLES3/gl3.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace engine {

namespace {

// Sizes the counter array from the last enumerator: a kind added after Program would index past
// its end.
constexpr size_t GL_OBJECT_KINDS = static_cast<size_t>(GlObjectKind::Program) + 1;

// Relaxed: only read for reports and leak checks.
std::array<std::atomic<int64_t>, GL_OBJECT_KINDS> liveGlObjects{};

// On success the caller owns the returned shader and must delete it; on failure it is already
// deleted here.
Result<GLuint> CompileShader(GLenum stage, const std::string& source, std::string_view name) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        std::string log(2048, '\0');
        GLsizei length = 0;
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), &length, log.data());
        // Cuts the buffer to the characters written, without the terminator. Longer logs arrive
        // truncated to 2047 characters.
        log.resize(static_cast<size_t>(length));
        glDeleteShader(shader);
        return Error("shader '{}' ({}) does not compile: {}", name,
                     stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    }
    return shader;
}

} // namespace

uint32_t CurrentGlGeneration() {
    return GlContext::GetGeneration();
}

int64_t GetLiveGlObjectCount(GlObjectKind kind) {
    return liveGlObjects[static_cast<size_t>(kind)].load(std::memory_order_relaxed);
}

// Counts wrappers, not driver objects: GlObject::Reset subtracts one even when DeleteGlObject
// returns early because the context is gone.
void detail::CountGlObject(GlObjectKind kind, int delta) {
    liveGlObjects[static_cast<size_t>(kind)].fetch_add(delta, std::memory_order_relaxed);
}

void DeleteGlObject(GlObjectKind kind, uint32_t name, uint32_t contextGeneration) {
    // The context may be gone (its owner was destroyed first): the driver freed everything with
    // it, and a GL call now would reach no context or, worse, a newer one.
    if (contextGeneration == 0 || contextGeneration != GlContext::GetGeneration()) {
        return;
    }
    // Past the check, the name belongs to the current context. A texture made in generation 1 and
    // released in generation 2 never gets here, where its number could name a different, newer
    // texture.
    const GLuint names[] = {name};
    switch (kind) {
        case GlObjectKind::Buffer:
            glDeleteBuffers(1, names);
            break;
        case GlObjectKind::Texture:
            glDeleteTextures(1, names);
            break;
        case GlObjectKind::Framebuffer:
            glDeleteFramebuffers(1, names);
            break;
        case GlObjectKind::Renderbuffer:
            glDeleteRenderbuffers(1, names);
            break;
        case GlObjectKind::VertexArray:
            glDeleteVertexArrays(1, names);
            break;
        case GlObjectKind::Program:
            glDeleteProgram(name);
            break;
    }
}

Result<GlProgram> BuildGlProgram(std::string_view name, const std::string& vertexSource,
                                 const std::string& fragmentSource) {
    Result<GLuint> vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, name);
    if (!vertex) {
        return vertex.Error();
    }
    Result<GLuint> fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, name);
    if (!fragment) {
        // Shader names are plain integers with no wrapper, so the vertex shader must be freed by
        // hand on this path.
        glDeleteShader(*vertex);
        return fragment.Error();
    }
    // The wrapper owns the program from here, so the return after a failed link frees it too.
    GlProgram program(glCreateProgram());
    glAttachShader(program.Get(), *vertex);
    glAttachShader(program.Get(), *fragment);
    glLinkProgram(program.Get());
    // The program keeps what it linked; the shader objects are no longer needed.
    glDeleteShader(*vertex);
    // Both shaders are still attached, so GL only marks them for deletion and drops them along
    // with the program.
    glDeleteShader(*fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program.Get(), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        std::string log(2048, '\0');
        GLsizei length = 0;
        glGetProgramInfoLog(program.Get(), static_cast<GLsizei>(log.size()), &length, log.data());
        log.resize(static_cast<size_t>(length));
        return Error("shader program '{}' does not link: {}", name, log);
    }
    return program;
}

} // namespace engine
