#include "engine/render/GlObjects.h"

#include "engine/render/GlContext.h"

#include <GLES3/gl3.h>

namespace engine {

uint32_t CurrentGlGeneration() {
    return GlContext::GetGeneration();
}

void DeleteGlObject(GlObjectKind kind, uint32_t name, uint32_t contextGeneration) {
    // The context may be gone (its owner was destroyed first): the driver freed everything with
    // it, and a GL call now would reach no context or, worse, a newer one.
    if (contextGeneration == 0 || contextGeneration != GlContext::GetGeneration()) {
        return;
    }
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

} // namespace engine
