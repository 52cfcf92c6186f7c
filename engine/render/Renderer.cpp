/*
 * Draws each frame into a screen target, which is then shown in the window or read back as an
 * image. Components and instance sources first fill a draw list and an InstanceSink.
 * UploadInstances then lays all matrices out in one buffer and records where each group landed,
 * and the shadow and batch passes look groups up by those same positions, so the sink must not
 * change between upload and drawing. Passes run in a fixed order: shadows, opaque meshes,
 * background, instanced batches, transparent meshes, particles. GL work stays on the calling
 * thread; only the CPU shadow boxes run on a worker.
 */
#include "engine/render/Renderer.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/jobs/JobSystem.h"
#include "engine/render/GlContext.h"
#include "engine/render/InstancedDrawer.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/SceneLight.h"
#include "engine/render/ShaderSources.h"
#include "engine/render/Sprite.h"
#include "engine/render/VertexLayout.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

namespace engine {

namespace {

// Does not own the renderer. Create refuses a second one while this is set, and the destructor
// clears it.
Renderer* currentRenderer = nullptr;

// Unit 0 is left to the colour textures, so the shadow map can stay bound for the whole main pass.
constexpr int SHADOW_TEXTURE_UNIT = 1;

// Box batches at least this long are drawn in two parts (see DrawBoxBatch); below it the second
// flush costs more than the overlap gains.
constexpr size_t SPLIT_BOX_BATCH_FROM = 10000;

// Mesa's software rasterizers, by the names their GL_RENDERER strings begin with.
bool IsSoftwareRenderer(const std::string& name) {
    return name.starts_with("llvmpipe") || name.starts_with("softpipe")
           || name.starts_with("Software Rasterizer");
}

// Which stage of a program shades with the scene's light.
enum class LitStage {
    None,
    Vertex,
    Fragment,
};

// A linked program and the locations of its uniforms, looked up once each.
class Program {
public:
    static Result<Program> Build(const char* name, const char* vertex, const char* fragment,
                                 LitStage lit) {
        // GLSL wants the version line first, so the header precedes the shared lighting code,
        // which in turn precedes the shader that calls it.
        const std::string header = "#version 300 es\nprecision highp float;\n";
        const char* vertexLighting = lit == LitStage::Vertex ? shaders::LIGHTING : "";
        const char* fragmentLighting = lit == LitStage::Fragment ? shaders::LIGHTING : "";
        Result<GlProgram> built = BuildGlProgram(name, header + vertexLighting + vertex,
                                                 header + fragmentLighting + fragment);
        if (!built) {
            return built.Error();
        }
        Program program;
        program._gl = std::move(*built);
        return program;
    }

    GLuint Use() {
        glUseProgram(_gl.Get());
        return _gl.Get();
    }

    // Uniforms must be set after Use, since glUniform calls act on the program in use. A name the
    // linker dropped is cached as -1, which GL ignores, so setting an unused uniform does no harm.
    GLint operator[](const char* uniform) {
        auto found = _locations.find(uniform);
        if (found == _locations.end()) {
            found = _locations.emplace(uniform, glGetUniformLocation(_gl.Get(), uniform)).first;
        }
        return found->second;
    }

private:
    GlProgram _gl;
    std::unordered_map<std::string, GLint> _locations;
};

void SetMatrix(GLint location, const glm::mat4& matrix) {
    // No transpose: glm stores matrices by column, as GL expects.
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(matrix));
}

void SetVec4(GLint location, glm::vec4 value) {
    glUniform4f(location, value.x, value.y, value.z, value.w);
}

void SetVec3(GLint location, glm::vec3 value) {
    glUniform3f(location, value.x, value.y, value.z);
}

// Points the instance-matrix attributes of the bound vertex array at the matrices from
// firstInstance on in the bound array buffer: one matrix per instance of an instanced draw.
void PointInstanceMatrices(size_t firstInstance) {
    for (unsigned column = 0; column < 4; ++column) {
        // A matrix attribute takes four consecutive locations, one per 16-byte column. Starting at
        // instance 10, column 2 begins at byte 10 * 64 + 32 = 672.
        const GLuint location = ATTRIBUTE_INSTANCE_MATRIX + column;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(
            location, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
            reinterpret_cast<const void*>(firstInstance * sizeof(glm::mat4) + column * 16));
        // Advances once per instance rather than once per vertex.
        glVertexAttribDivisor(location, 1);
    }
}

// The same matrices as one per vertex, for boxes drawn as a list of points. The software renderer
// runs its vertex pipeline once per instance, so one list of points costs far less than as many
// one-point instances.
void PointVertexMatrices(size_t first) {
    // Keeps the same offsets and then sets the divisor back to 0, so each point of the list takes
    // the next matrix.
    PointInstanceMatrices(first);
    for (unsigned column = 0; column < 4; ++column) {
        glVertexAttribDivisor(ATTRIBUTE_INSTANCE_MATRIX + column, 0);
    }
}

// For a single draw: the matrix as a constant attribute instead of an array.
void SetConstantMatrix(const glm::mat4& matrix) {
    for (unsigned column = 0; column < 4; ++column) {
        // With the array disabled, GL uses the constant value set below. The enable flag belongs
        // to the bound vertex array, so the mesh must be bound before this is called; otherwise a
        // mesh last drawn instanced would still read the instance buffer.
        glDisableVertexAttribArray(ATTRIBUTE_INSTANCE_MATRIX + column);
        glVertexAttrib4fv(ATTRIBUTE_INSTANCE_MATRIX + column, glm::value_ptr(matrix[column]));
    }
}

float MaxPointSize() {
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    return range[1];
}

// Pixels per world unit at distance 1 (perspective) or everywhere (orthographic), vertically.
float PixelsPerUnit(const glm::mat4& projection, float targetHeight) {
    // For an orthographic view 10 units high, [1][1] is 0.2; on a target of 600 pixels that gives
    // 0.2 * 300 = 60 pixels per unit.
    return projection[1][1] * targetHeight * 0.5f;
}

bool IsOrthographic(const glm::mat4& projection) {
    // The last element is 1 in an orthographic matrix and 0 in a perspective one.
    return projection[3][3] == 1.0f;
}

// Where the viewer is, for telling which faces of a box it sees: the eye (w = 1), or for an
// orthographic view the direction towards it (w = 0).
glm::vec4 ViewerOf(const CameraView& view) {
    const glm::mat4 cameraToWorld = glm::inverse(view.View);
    if (IsOrthographic(view.Projection)) {
        // The camera looks down its own -Z, so its +Z axis, the third column, points from the
        // scene back to the viewer.
        return glm::vec4(glm::normalize(glm::vec3(cameraToWorld[2])), 0.0f);
    }
    // The fourth column of the inverted view matrix is the camera's world position.
    return glm::vec4(glm::vec3(cameraToWorld[3]), 1.0f);
}

struct ShadowState {
    glm::mat4 LightViewProjection{1.0f};
    bool On = false;
};

void SetLighting(Program& program, const Lighting& lighting, const ShadowState& shadow) {
    // Both directions must have some length; normalizing a zero vector gives no usable direction.
    SetVec3(program["u_keyDirection"], glm::normalize(lighting.KeyDirection));
    SetVec3(program["u_keyColor"], lighting.KeyColor);
    SetVec3(program["u_skyDirection"], glm::normalize(lighting.SkyDirection));
    SetVec3(program["u_skyAmbient"], lighting.SkyAmbient);
    SetVec3(program["u_groundAmbient"], lighting.GroundAmbient);
    SetMatrix(program["u_lightViewProjection"], shadow.LightViewProjection);
    // Names the texture unit, not the texture. RenderFrame binds the map there before the main
    // pass.
    glUniform1i(program["u_shadowMap"], SHADOW_TEXTURE_UNIT);
    glUniform1f(program["u_shadowsOn"], shadow.On ? 1.0f : 0.0f);
}

} // namespace

// [Programs]

struct Renderer::Programs {
    Program Mesh;
    Program Box;
    Program MeshShadow;
    Program Particle;
    Program Background;
    float MaxPointSize = 64.0f;
    // Shared by all sprites: each scales this one-unit square to its own size through its world
    // matrix.
    engine::Mesh Quad = engine::Mesh::CreateQuad({1.0f, 1.0f});
};

struct Renderer::SceneDraws {
    // One non-instanced draw. The pointers are borrowed from components for a single frame.
    // Sprites have no Material, so the passes read the copied values here instead of going through
    // it.
    struct Item {
        engine::Mesh* Mesh = nullptr;
        const engine::Material* Material = nullptr;
        engine::Texture* Texture = nullptr;
        glm::vec4 Color{1.0f};
        glm::vec4 UvRect{0.0f, 0.0f, 1.0f, 1.0f};
        glm::mat4 World{1.0f};
        bool CastsShadows = false;
        bool Lit = true;
        bool Transparent = false;
    };

    struct Point {
        // World position in xyz and size in w. The struct is uploaded as it stands, so
        // DrawParticles' stride and offsets depend on this layout.
        glm::vec4 PositionSize;
        glm::vec4 Color;
    };

    std::vector<Item> Items;
    std::vector<Point> Particles;
};

// [InstanceSink]

InstanceSink::Group& InstanceSink::GroupOf(Mesh& mesh, Material& material) {
    // Groups are keyed by address: two materials with equal values still make two groups.
    const auto key = std::make_pair(&mesh, &material);
    auto found = _index.find(key);
    if (found == _index.end()) {
        // Reuse a group left from an earlier frame, so its storage is not allocated again.
        size_t slot = _index.size();
        // Slots below _index.size() are taken in this frame. After a frame with five groups, the
        // first new pair takes slot 0 again and nothing is allocated until a sixth appears.
        if (slot == _groups.size()) {
            _groups.emplace_back();
        }
        found = _index.emplace(key, slot).first;
        _groups[slot].Mesh = &mesh;
        _groups[slot].Material = &material;
        _groups[slot].Matrices.clear();
    }
    return _groups[found->second];
}

void InstanceSink::Add(Mesh& mesh, Material& material, std::span<const glm::mat4> worldMatrices) {
    Group& group = GroupOf(mesh, material);
    group.Matrices.insert(group.Matrices.end(), worldMatrices.begin(), worldMatrices.end());
}

// Lets the caller write matrices straight into the group; it must fill all of them. The span
// points into the group's vector, so a later Add or Reserve for the same pair can invalidate it.
std::span<glm::mat4> InstanceSink::Reserve(Mesh& mesh, Material& material, size_t count) {
    Group& group = GroupOf(mesh, material);
    const size_t start = group.Matrices.size();
    group.Matrices.resize(start + count);
    return std::span<glm::mat4>(group.Matrices).subspan(start);
}

void InstanceSink::Clear() {
    // Forgets which pair had which slot, while the groups and the capacity of their vectors stay
    // for the next frame.
    _index.clear();
    for (Group& group : _groups) {
        group.Matrices.clear();
    }
}

// [Creation]

Renderer::Renderer() = default;

Result<std::unique_ptr<Renderer>> Renderer::Create() {
    if (!GlContext::IsCurrent()) {
        return Error("cannot make a renderer: no GL context is current");
    }
    if (currentRenderer != nullptr) {
        return Error("cannot make a renderer: one exists already");
    }
    // Held apart from the renderer until everything is built. A shader error therefore returns
    // with currentRenderer unset, and Create can be called again.
    auto programs = std::make_unique<Programs>();

    struct Source {
        Program* Target;
        const char* Name;
        const char* Vertex;
        const char* Fragment;
        LitStage Lit;
    };

    // The stage in the last column is where the shared lighting code is added: per fragment for
    // meshes, in the vertex shader for boxes.
    const Source sources[] = {
        {&programs->Mesh, "mesh", shaders::MESH_VERTEX, shaders::MESH_FRAGMENT, LitStage::Fragment},
        {&programs->Box, "box", shaders::BOX_VERTEX, shaders::BOX_FRAGMENT, LitStage::Vertex},
        {&programs->MeshShadow, "mesh shadow", shaders::MESH_VERTEX, shaders::DEPTH_FRAGMENT,
         LitStage::None},
        {&programs->Particle, "particle", shaders::PARTICLE_VERTEX, shaders::PARTICLE_FRAGMENT,
         LitStage::None},
        {&programs->Background, "background", shaders::BACKGROUND_VERTEX,
         shaders::BACKGROUND_FRAGMENT, LitStage::None},
    };
    for (const Source& source : sources) {
        Result<Program> built =
            Program::Build(source.Name, source.Vertex, source.Fragment, source.Lit);
        if (!built) {
            return built.Error();
        }
        *source.Target = std::move(*built);
    }
    programs->MaxPointSize = MaxPointSize();
    std::unique_ptr<Renderer> renderer(new Renderer());
    renderer->_programs = std::move(programs);
    // Software rasterizers gain from early glFlush calls, which RenderFrame and DrawBoxBatch make
    // when this is set.
    renderer->EarlyFlushes = IsSoftwareRenderer(GlContext::GetRendererName());
    GLuint names[2] = {0, 0};
    glGenBuffers(2, names);
    renderer->_instanceBuffer = GlBuffer(names[0]);
    renderer->_particleBuffer = GlBuffer(names[1]);
    glGenVertexArrays(2, names);
    renderer->_particleArray = GlVertexArray(names[0]);
    renderer->_emptyArray = GlVertexArray(names[1]);
    // Set last, once nothing more can fail.
    currentRenderer = renderer.get();
    return renderer;
}

Renderer::~Renderer() {
    if (currentRenderer == this) {
        currentRenderer = nullptr;
    }
    // Clears the global screen pointer only if it still refers to this renderer's target.
    if (_screen != nullptr && RenderTarget::GetScreen() == _screen.get()) {
        RenderTarget::SetScreen(nullptr);
    }
}

Renderer* Renderer::GetCurrent() {
    return currentRenderer;
}

int Renderer::AddInstanceSource(InstanceSource source) {
    // Instance sources and overlays share one counter, so an id is unique across both lists. An id
    // passed to the wrong Remove function matches nothing and has no effect.
    _sources.emplace_back(_nextSourceId, std::move(source));
    return _nextSourceId++;
}

void Renderer::RemoveInstanceSource(int id) {
    std::erase_if(_sources, [id](const auto& entry) { return entry.first == id; });
}

int Renderer::AddOverlaySource(OverlaySource source) {
    _overlays.emplace_back(_nextSourceId, std::move(source));
    return _nextSourceId++;
}

void Renderer::RemoveOverlaySource(int id) {
    std::erase_if(_overlays, [id](const auto& entry) { return entry.first == id; });
}

RenderTarget& Renderer::GetScreenTarget() {
    // RenderTarget insists on a positive size, so a window of size zero is drawn as one pixel.
    const glm::ivec2 size = glm::max(Screen::GetSize(), glm::ivec2(1));
    // Compares with the requested sample count, not the one in use. Asking for 16 where the driver
    // gives 4 would otherwise look like a change on each call and remake the target every time.
    if (_screen == nullptr || _screen->GetSize() != size || _screen->GetDesc().Samples != Samples) {
        _screen = std::make_unique<RenderTarget>(
            RenderTargetDesc{size.x, size.y, 24, RenderTargetFormat::Rgba8, Samples});
    }
    // Follows the replacement on purpose: the old target's destructor sets the global screen
    // pointer to null.
    RenderTarget::SetScreen(_screen.get());
    return *_screen;
}

// [Gathering]

void Renderer::CollectScene(SceneDraws& draws) {
    AddWarmUpDraws(draws);
    Mesh* quad = &_programs->Quad;
    InstanceSink& sink = _sink;
    SceneRegistry::Get().ForEachActiveComponent([&draws, quad, &sink](Component& component) {
        if (!component.IsActiveAndEnabled()) {
            return true;
        }
        const SceneTransform* transform = component.GetSceneObject().GetComponent<SceneTransform>();
        // An object without a transform draws at the world origin.
        const glm::mat4 world = transform != nullptr ? transform->GetWorldMatrix() : glm::mat4(1);
        if (auto* drawer = dynamic_cast<MeshDrawer*>(&component)) {
            if (drawer->Mesh != nullptr && drawer->Material != nullptr) {
                const Material& material = *drawer->Material;
                SceneDraws::Item item;
                item.Mesh = drawer->Mesh.get();
                item.Material = &material;
                item.Texture = material.MainTexture.get();
                item.Color = material.Color;
                item.UvRect = {0.0f, 0.0f, material.TextureScale};
                item.World = world;
                // Transparent things cast no shadow, whatever the drawer says.
                item.CastsShadows = drawer->CastsShadows && !material.Transparent;
                item.Lit = material.Shading == Shading::Lit;
                item.Transparent = material.Transparent;
                draws.Items.push_back(item);
            }
        } else if (auto* spriteDrawer = dynamic_cast<SpriteDrawer*>(&component)) {
            if (spriteDrawer->Sprite != nullptr) {
                const Sprite& sprite = *spriteDrawer->Sprite;
                const Bounds bounds = sprite.GetBounds();
                SceneDraws::Item item;
                item.Mesh = quad;
                item.Texture = sprite.Texture.get();
                item.Color = spriteDrawer->Color;
                item.UvRect = sprite.GetUvRect();
                // Applied from right to left: the unit quad is scaled to the sprite's size, moved
                // to the centre of its bounds, then placed by the object. Swapping scale and
                // translate would scale the offset too.
                item.World = glm::scale(glm::translate(world, bounds.GetCenter()),
                                        glm::vec3(sprite.GetSize(), 1.0f));
                item.Lit = false;
                item.Transparent = true;
                draws.Items.push_back(item);
            }
        } else if (auto* copies = dynamic_cast<InstancedDrawer*>(&component)) {
            if (copies->Mesh != nullptr && copies->Material != nullptr) {
                // Written in place, with no temporary vector. Drawers that share mesh and material
                // append to the same group and are drawn together.
                std::span<glm::mat4> out =
                    sink.Reserve(*copies->Mesh, *copies->Material, copies->Matrices.size());
                for (size_t i = 0; i < out.size(); ++i) {
                    out[i] = world * copies->Matrices[i];
                }
            }
        } else if (auto* effect = dynamic_cast<ParticleEffect*>(&component)) {
            for (const Particle& particle : effect->GetParticles()) {
                // Alpha falls in a straight line with age: 0.2 s into a life of 0.8 s leaves 0.75.
                // The max avoids a division by zero for a lifetime of 0.
                const float fade = 1.0f - particle.Age / std::max(particle.Lifetime, 1e-6f);
                draws.Particles.push_back({glm::vec4(particle.Position, effect->Size),
                                           effect->Color * glm::vec4(1, 1, 1, fade)});
            }
        }
        return true;
    });
}

// Decides which box groups need far-first order. With multisampling, opaque edges become coverage
// samples and need none. A new screen target reports 1 sample until its first bind, which comes
// after the upload, so its first frame takes the sorted path too.
bool Renderer::BlendsEdges(const InstanceSink::Group& group) const {
    return group.Mesh->BoxHalfExtents
           && (group.Material->Transparent || _screen == nullptr || _screen->GetSamples() == 1);
}

void Renderer::FindBoxRuns() {
    const std::span<const InstanceSink::Group> groups = _sink.GetGroups();
    for (size_t i = 0; i < groups.size(); ++i) {
        const InstanceSink::Group& group = groups[i];
        // BlendsEdges is false for a mesh without BoxHalfExtents, so the dereferences below always
        // have a value.
        if (!BlendsEdges(group) || group.Material->Transparent || group.Matrices.empty()) {
            continue;
        }
        const bool lit = group.Material->Shading == Shading::Lit;
        auto same = [&group, lit](const BoxRun& run) {
            // An exact comparison, since one draw has a single half-extents uniform and a single
            // lit flag. Boxes that differ in either need separate runs.
            return run.HalfExtents == *group.Mesh->BoxHalfExtents && run.Lit == lit;
        };
        auto found = std::find_if(_boxRuns.begin(), _boxRuns.end(), same);
        if (found == _boxRuns.end()) {
            _boxRuns.push_back({*group.Mesh->BoxHalfExtents, lit, i, 0, 0});
            found = _boxRuns.end() - 1;
        }
        // A red group of 100 boxes and a blue one of 50, equal in size and shading, become one run
        // with a count of 150 whose FirstGroup is the red one.
        found->Count += group.Matrices.size();
        _runOfGroup[i] = static_cast<size_t>(found - _boxRuns.begin());
    }
}

// Lays the matrices out in two parts: groups that stand alone, in group order, then the merged box
// runs. Later passes find them through _batchOffsets, _runOfGroup and _boxRuns, so this must run
// before RenderShadows and DrawBatches. A null view means no merging and no sorting.
void Renderer::UploadInstances(const glm::mat4* view) {
    _boxRuns.clear();
    const std::span<const InstanceSink::Group> groups = _sink.GetGroups();
    _runOfGroup.assign(groups.size(), NO_RUN);
    if (view != nullptr) {
        FindBoxRuns();
    }
    size_t total = 0;
    _batchOffsets.clear();
    for (size_t i = 0; i < groups.size(); ++i) {
        _batchOffsets.push_back(total);
        // Groups in a run take no room here. Sizes 10, 100 (run), 5 and 50 (run) give offsets 0,
        // 10, 10 and 15; the run then starts at 15 and the total is 165. The offsets of the run's
        // groups are not used.
        total += _runOfGroup[i] == NO_RUN ? groups[i].Matrices.size() : 0;
    }
    for (BoxRun& run : _boxRuns) {
        run.Offset = total;
        total += run.Count;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer.Get());
    if (total > _instanceCapacity) {
        // Grows by at least half, so a slowly rising count does not enlarge the buffer each frame:
        // 1001 matrices against a capacity of 1000 make it 1500. It does not shrink.
        _instanceCapacity = std::max(total, _instanceCapacity * 3 / 2);
    }
    // Orphaning the old storage lets the driver keep drawing last frame's data meanwhile.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instanceCapacity * sizeof(glm::mat4)),
                 nullptr, GL_STREAM_DRAW);
    // Mapping an empty range is a GL error, so there is nothing more to do.
    if (total == 0) {
        return;
    }
    // Written in place: a sorted batch goes from its source straight into the buffer.
    const auto bytes = static_cast<GLsizeiptr>(total * sizeof(glm::mat4));
    // Mapped for writing only, so the code below must not read back through this pointer.
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped == nullptr) {
        // If the driver refuses the mapping, the same code fills this vector and glBufferSubData
        // sends it at the end.
        _staging.resize(total);
    }
    const std::span<glm::mat4> out(
        mapped != nullptr ? static_cast<glm::mat4*>(mapped) : _staging.data(), total);
    auto copy = [&out](size_t offset, std::span<const glm::mat4> matrices) {
        std::copy(matrices.begin(), matrices.end(), out.begin() + static_cast<ptrdiff_t>(offset));
    };
    // Blended edges show what lies behind them only if that was drawn first.
    auto copyFarFirst = [this, view, &out](size_t offset, std::span<const glm::mat4> matrices) {
        // The order is used up before the next Sort call, because the sorter is shared by all
        // batches.
        const std::span<const uint32_t> order = _farFirst.Sort(*view, matrices);
        glm::mat4* to = out.data() + offset;
        for (size_t j = 0; j < order.size(); ++j) {
            to[j] = matrices[order[j]];
        }
    };
    for (size_t i = 0; i < groups.size(); ++i) {
        const InstanceSink::Group& group = groups[i];
        if (_runOfGroup[i] != NO_RUN) {
            continue;
        }
        // A group of one has no order to find, and groups whose edges do not blend are copied as
        // they are.
        if (view != nullptr && group.Matrices.size() > 1 && BlendsEdges(group)) {
            copyFarFirst(_batchOffsets[i], group.Matrices);
        } else {
            copy(_batchOffsets[i], group.Matrices);
        }
    }
    // Opaque boxes of one size and shading go in one list whatever their colour, so an edge blends
    // over every box behind it; each carries its colour in its matrix's bottom row, unused by an
    // affine matrix.
    for (size_t r = 0; r < _boxRuns.size(); ++r) {
        _merged.clear();
        for (size_t i = 0; i < groups.size(); ++i) {
            // Gathers the groups of this run in group order; the sort below then mixes them by
            // distance.
            if (_runOfGroup[i] != r) {
                continue;
            }
            const InstanceSink::Group& group = groups[i];
            const glm::vec4 color = group.Material->Color;
            // Copied by value because the colour overwrites part of the matrix. The sink's own
            // matrices must stay intact: the shadow worker may be reading them at this moment.
            for (glm::mat4 matrix : group.Matrices) {
                // For an affine matrix these three elements are 0 and [3][3] is 1. They hold red,
                // green and blue, which leaves no place for alpha; DrawBoxBatch passes 1 for it.
                matrix[0][3] = color.r;
                matrix[1][3] = color.g;
                matrix[2][3] = color.b;
                _merged.push_back(matrix);
            }
        }
        copyFarFirst(_boxRuns[r].Offset, _merged);
    }
    if (mapped != nullptr) {
        // GL may not draw from a buffer that is still mapped, so this has to precede the first
        // instanced draw.
        glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, _staging.data());
    }
}

// [Shadows]

glm::mat4 Renderer::FitShadow(const SceneDraws& draws) const {
    // Both corners start inside out, so low.x > high.x later means that nothing was added.
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    for (const SceneDraws::Item& item : draws.Items) {
        if (item.Transparent) {
            continue;
        }
        const Bounds local = item.Mesh->GetBounds();
        // All eight corners are transformed, because under a rotation the local minimum and
        // maximum need not be the extremes in world space.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 at{(corner & 1) != 0 ? local.Max.x : local.Min.x,
                               (corner & 2) != 0 ? local.Max.y : local.Min.y,
                               (corner & 4) != 0 ? local.Max.z : local.Min.z};
            const glm::vec3 world = glm::vec3(item.World * glm::vec4(at, 1.0f));
            low = glm::min(low, world);
            high = glm::max(high, world);
        }
    }
    // With scene meshes present they bound what receives shadows; instances alone bound
    // themselves (a falling grain far below the board must not blur every shadow).
    if (low.x > high.x) {
        for (const InstanceSink::Group& group : _sink.GetGroups()) {
            for (const glm::mat4& matrix : group.Matrices) {
                // Instances count by their origins alone, not their extent. The half unit added to
                // the radius below leaves some room around them.
                low = glm::min(low, glm::vec3(matrix[3]));
                high = glm::max(high, glm::vec3(matrix[3]));
            }
        }
    }
    if (low.x > high.x) {
        return glm::mat4(1.0f);
    }
    const glm::vec3 centre = (low + high) * 0.5f;
    // A sphere around the box fits whatever the light's direction. A box of 6 by 2 by 3 has a
    // diagonal of 7, so the radius is 3.5 + 0.5 = 4.
    const float radius = std::max(glm::length(high - low) * 0.5f, 0.01f) + 0.5f;
    const glm::vec3 toLight = glm::normalize(_frameLighting.KeyDirection);
    // lookAt breaks down when its up vector is parallel to the line of sight, so a light from
    // nearly straight above or below uses -Z instead.
    const bool straightDown = std::abs(toLight.y) > 0.999f;
    const glm::mat4 view = glm::lookAt(centre + toLight * radius * 2.0f, centre,
                                       straightDown ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0));
    // The eye stands two radii away, so the sphere lies between one and three radii, with half a
    // radius to spare at each end. For radius 4: eye at 8, sphere from 4 to 12, planes at 2 and
    // 14.
    return glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f) * view;
}

void Renderer::MakeShadowMap(int size) {
    GLuint name = 0;
    glGenTextures(1, &name);
    _shadowMap = GlTexture(name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Sixteen-bit depth matches the unsigned short texels that RenderShadows uploads.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup return the result of a depth comparison instead of the depth. GL ES 3.0
    // allows linear filtering of a depth texture only in this mode.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &name);
    _shadowFramebuffer = GlFramebuffer(name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowMap.Get(), 0);
    const GLenum none = GL_NONE;
    // The framebuffer has depth and no colour attachment, so colour output and reads are switched
    // off.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    _shadowMapSize = size;
}

bool Renderer::HasMeshCasters(const SceneDraws& draws) const {
    const bool items = std::any_of(draws.Items.begin(), draws.Items.end(),
                                   [](const SceneDraws::Item& item) { return item.CastsShadows; });
    return items || std::ranges::any_of(_sink.GetGroups(), [](const InstanceSink::Group& group) {
               // Instanced boxes are left out because the CPU has already put them into the map. A
               // box drawn by a MeshDrawer is an ordinary item and does count.
               return !group.Mesh->BoxHalfExtents && !group.Matrices.empty()
                      && !group.Material->Transparent;
           });
}

int Renderer::GetShadowMapSize() const {
    return std::max(Lighting.ShadowMapSize, 4); // room inside the clear border
}

// Runs on a worker, so it must make no GL calls and may only read the sink. _shadowDepths belongs
// to it until RenderFrame has completed the job.
void Renderer::SplatShadowBoxes(const glm::mat4& lightViewProjection) {
    // Uses the same size as RenderShadows, which uploads the texels as one square of that side.
    _shadowDepths.Clear(GetShadowMapSize());
    for (const InstanceSink::Group& group : _sink.GetGroups()) {
        if (group.Mesh->BoxHalfExtents && !group.Material->Transparent) {
            _shadowDepths.AddBoxes(lightViewProjection, *group.Mesh->BoxHalfExtents,
                                   group.Matrices);
        }
    }
}

// Needs the splat job finished and the instances uploaded. It leaves its own framebuffer and
// viewport set when it draws meshes, and RenderFrame binds the screen afterwards.
void Renderer::RenderShadows(const SceneDraws& draws, const glm::mat4& lightViewProjection) {
    const int size = GetShadowMapSize();
    if (size != _shadowMapSize || !_shadowMap.IsUsable()) {
        MakeShadowMap(size);
    }
    // The boxes went in on the CPU (SplatShadowBoxes), and uploading them clears the map for the
    // meshes.
    glBindTexture(GL_TEXTURE_2D, _shadowMap.Get());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                    _shadowDepths.GetTexels().data());
    if (!HasMeshCasters(draws)) {
        return; // nothing for the GPU to add, and nothing for the main pass to wait for
    }

    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFramebuffer.Get());
    glViewport(0, 0, size, size);
    // The outer texels stay clear, so the main pass finds everything outside the map lit.
    glEnable(GL_SCISSOR_TEST);
    // A map of 1024 is drawn from texel 1 to 1022, so rows and columns 0 and 1023 keep what was
    // uploaded.
    glScissor(1, 1, size - 2, size - 2);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, so a surface does not shade itself
    // through rounding.
    glPolygonOffset(1.5f, 2.0f);
    Program& meshes = _programs->MeshShadow;
    meshes.Use();
    SetMatrix(meshes["u_viewProjection"], lightViewProjection);
    for (const SceneDraws::Item& item : draws.Items) {
        if (item.CastsShadows) {
            item.Mesh->Bind();
            SetConstantMatrix(item.World);
            glDrawElements(GL_TRIANGLES, item.Mesh->GetIndexCount(), GL_UNSIGNED_INT, nullptr);
            ++_stats.DrawCalls;
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    // Instanced triangle meshes cast through the same program.
    const std::span<const InstanceSink::Group> groups = _sink.GetGroups();
    for (size_t i = 0; i < groups.size(); ++i) {
        const InstanceSink::Group& group = groups[i];
        if (group.Mesh->BoxHalfExtents || group.Matrices.empty() || group.Material->Transparent) {
            continue;
        }
        group.Mesh->Bind();
        // Bind may have left the mesh's vertex buffer bound after an upload, and the pointers set
        // next capture whichever buffer is current.
        glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer.Get());
        PointInstanceMatrices(_batchOffsets[i]);
        glDrawElementsInstanced(GL_TRIANGLES, group.Mesh->GetIndexCount(), GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(group.Matrices.size()));
        ++_stats.DrawCalls;
    }
    // Left on, the scissor would also cut the main pass's clear and drawing.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// [Main pass]

void Renderer::DrawBackground(glm::vec4 top) {
    Program& program = _programs->Background;
    program.Use();
    SetVec4(program["u_top"], top);
    SetVec4(program["u_bottom"], Lighting.BackgroundBottom);
    // Drawn after the opaque things at the far plane: only the pixels they left are shaded.
    glDepthFunc(GL_LEQUAL);
    // The depth buffer was cleared to 1, the far plane's depth, so GL_LESS would reject the
    // background everywhere. Depth writes are not needed behind everything else.
    glDepthMask(GL_FALSE);
    // Three vertices without a buffer: this call supplies no vertex data of its own.
    glBindVertexArray(_emptyArray.Get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++_stats.DrawCalls;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

// Called twice per frame with the same list: first for opaque items, then, after the batches, for
// transparent ones.
void Renderer::DrawMeshes(const SceneDraws& draws, const CameraView& view, bool transparent) {
    Program& program = _programs->Mesh;
    program.Use();
    SetMatrix(program["u_viewProjection"], view.GetViewProjection());
    SetLighting(program, _frameLighting, {_lightViewProjection, _shadowsDrawn});
    glUniform1i(program["u_texture"], 0);
    std::vector<const SceneDraws::Item*> items;
    for (const SceneDraws::Item& item : draws.Items) {
        if (item.Transparent == transparent) {
            items.push_back(&item);
        }
    }
    if (transparent) {
        // Back to front, so blending sees what lies behind first.
        std::stable_sort(items.begin(), items.end(), [&view](const auto* a, const auto* b) {
            // In view space the camera looks down -Z, so farther means more negative: an item at
            // -10 comes before one at -2. Items are compared by their origins, and equal ones keep
            // the order of the list.
            return (view.View * a->World[3]).z < (view.View * b->World[3]).z;
        });
        glEnable(GL_BLEND);
        // Alpha has its own factors so the frame stays opaque: drawing 0.5 over 1 gives 0.5 + 0.5
        // = 1. With the colour factors it would give 0.25 + 0.5 = 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent items are still hidden by nearer opaque ones, but do not hide one another.
        glDepthMask(GL_FALSE);
    }
    for (const SceneDraws::Item* item : items) {
        item->Mesh->Bind();
        SetConstantMatrix(item->World);
        SetVec4(program["u_color"], item->Color);
        SetVec4(program["u_uvRect"], item->UvRect);
        // Without a texture the name is 0, and u_textured tells the shader to use the colour
        // alone.
        const GLuint texture = item->Texture != nullptr ? item->Texture->GetGlTexture() : 0;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1f(program["u_textured"], texture != 0 ? 1.0f : 0.0f);
        glUniform1f(program["u_lit"], item->Lit ? 1.0f : 0.0f);
        glDrawElements(GL_TRIANGLES, item->Mesh->GetIndexCount(), GL_UNSIGNED_INT, nullptr);
        ++_stats.DrawCalls;
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void Renderer::DrawBatches(const CameraView& view) {
    const std::span<const InstanceSink::Group> groups = _sink.GetGroups();
    for (size_t i = 0; i < groups.size(); ++i) {
        const InstanceSink::Group& group = groups[i];
        if (group.Matrices.empty()) {
            continue;
        }
        if (group.Material->Transparent) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        }
        const size_t run = _runOfGroup[i];
        if (run != NO_RUN) {
            // The run is drawn once, at its first group.
            if (_boxRuns[run].FirstGroup == i) {
                // The run covers the boxes of all its groups, so its later groups draw nothing
                // here. They still add to the batch and instance counts below.
                DrawBoxBatch(group, _boxRuns[run].Offset, _boxRuns[run].Count, true, view);
            }
        } else if (group.Mesh->BoxHalfExtents) {
            DrawBoxBatch(group, _batchOffsets[i], group.Matrices.size(), false, view);
        } else {
            DrawMeshBatch(group, _batchOffsets[i], view);
            ++_stats.DrawCalls;
        }
        glDisable(GL_BLEND);
        // Counts groups rather than draws: a merged run of three groups is three batches but may
        // be one draw call.
        ++_stats.Batches;
        _stats.Instances += static_cast<int>(group.Matrices.size());
    }
}

// Draws boxes as points, one vertex each, from the range that starts at first in the instance
// buffer. With colorPerBox the group only lends its half extents and shading, which the whole run
// shares.
void Renderer::DrawBoxBatch(const InstanceSink::Group& group, size_t first, size_t count,
                            bool colorPerBox, const CameraView& view) {
    const Material& material = *group.Material;
    const glm::vec2 target(_screen->GetSize());
    Program& program = _programs->Box;
    program.Use();
    SetMatrix(program["u_viewProjection"], view.GetViewProjection());
    glUniform2f(program["u_halfTargetSize"], target.x * 0.5f, target.y * 0.5f);
    SetVec4(program["u_viewer"], ViewerOf(view));
    SetVec3(program["u_halfExtents"], *group.Mesh->BoxHalfExtents);
    glUniform1f(program["u_maxPointSize"], _programs->MaxPointSize);
    SetVec4(program["u_color"], material.Color);
    glUniform1f(program["u_colorPerBox"], colorPerBox ? 1.0f : 0.0f);
    glUniform1f(program["u_lit"], material.Shading == Shading::Lit ? 1.0f : 0.0f);
    SetLighting(program, _frameLighting, {_lightViewProjection, _shadowsDrawn});
    // In a merged run the matrices carry no alpha, and such runs hold only opaque materials.
    glUniform1f(program["u_alpha"], colorPerBox ? 1.0f : material.Color.a);
    // Edges: alpha carries the pixel's coverage of the box. Multisampled, an opaque box's coverage
    // becomes samples (alpha to coverage); single-sampled, it blends over what was drawn behind
    // (the boxes come far first). Either way an opaque box leaves the frame's alpha opaque.
    if (!material.Transparent) {
        if (_screen->GetSamples() > 1) {
            glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        // Alpha is used for coverage here, so writing it would leave partly transparent pixels in
        // the frame. The mask is reopened at the end.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }
    glBindVertexArray(_emptyArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer.Get());
    // A software renderer sets up every vertex on this thread and rasterizes only when flushed:
    // a large batch goes in two halves, so its threads fill in the far half while the near half
    // is set up. The halves keep the far-first order.
    const size_t parts = EarlyFlushes && count >= SPLIT_BOX_BATCH_FROM ? 2 : 1;
    for (size_t part = 0; part < parts; ++part) {
        // Computed so that the parts meet without gap or overlap: 15001 boxes split into 0 to 7500
        // and 7500 to 15001.
        const size_t begin = count * part / parts;
        const size_t end = count * (part + 1) / parts;
        if (part > 0) {
            glFlush();
        }
        PointVertexMatrices(first + begin);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(end - begin));
        ++_stats.DrawCalls;
    }
    // Both are switched off whichever was used, so the next batch starts from a known state.
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void Renderer::DrawMeshBatch(const InstanceSink::Group& group, size_t first,
                             const CameraView& view) {
    const Material& material = *group.Material;
    Program& program = _programs->Mesh;
    program.Use();
    SetMatrix(program["u_viewProjection"], view.GetViewProjection());
    SetLighting(program, _frameLighting, {_lightViewProjection, _shadowsDrawn});
    SetVec4(program["u_color"], material.Color);
    SetVec4(program["u_uvRect"], {0.0f, 0.0f, material.TextureScale});
    const GLuint texture =
        material.MainTexture != nullptr ? material.MainTexture->GetGlTexture() : 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(program["u_texture"], 0);
    glUniform1f(program["u_textured"], texture != 0 ? 1.0f : 0.0f);
    glUniform1f(program["u_lit"], material.Shading == Shading::Lit ? 1.0f : 0.0f);
    group.Mesh->Bind();
    glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer.Get());
    // Comes after both binds: the pointers are stored in the mesh's vertex array and refer to the
    // instance buffer.
    PointInstanceMatrices(first);
    glDrawElementsInstanced(GL_TRIANGLES, group.Mesh->GetIndexCount(), GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(group.Matrices.size()));
}

void Renderer::DrawParticles(const SceneDraws& draws, const CameraView& view) {
    if (draws.Particles.empty()) {
        return;
    }
    Program& program = _programs->Particle;
    program.Use();
    SetMatrix(program["u_viewProjection"], view.GetViewProjection());
    glUniform1f(program["u_pixelsPerUnit"],
                PixelsPerUnit(view.Projection, static_cast<float>(_screen->GetHeight())));
    // Tells the shader whether a point's size depends on its distance.
    glUniform1f(program["u_orthographic"], IsOrthographic(view.Projection) ? 1.0f : 0.0f);
    glUniform1f(program["u_maxPointSize"], _programs->MaxPointSize);
    glBindVertexArray(_particleArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, _particleBuffer.Get());
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(draws.Particles.size() * sizeof(SceneDraws::Point)),
                 draws.Particles.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(ATTRIBUTE_POSITION);
    glVertexAttribPointer(ATTRIBUTE_POSITION, 4, GL_FLOAT, GL_FALSE, sizeof(SceneDraws::Point),
                          nullptr);
    glEnableVertexAttribArray(ATTRIBUTE_INSTANCE_COLOR);
    // Colour follows the first four floats, hence byte 16 of a 32-byte point.
    glVertexAttribPointer(ATTRIBUTE_INSTANCE_COLOR, 4, GL_FLOAT, GL_FALSE,
                          sizeof(SceneDraws::Point), reinterpret_cast<const void*>(16));
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Particles are drawn in list order without sorting. Depth is tested but not written, so they
    // do not cut holes into each other.
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(draws.Particles.size()));
    ++_stats.DrawCalls;
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void Renderer::RenderFrame() {
    const Camera* camera = Camera::GetMain();
    if (camera == nullptr) {
        RenderTarget& screen = GetScreenTarget();
        RenderTarget* previous = RenderTarget::GetActive();
        // ClearActiveTarget works on whichever target is active, so the screen is made active for
        // the call and the caller's choice is put back.
        RenderTarget::SetActive(&screen);
        ClearActiveTarget(ClearMask::ColorAndDepth, Lighting.BackgroundBottom);
        RenderTarget::SetActive(previous);
        _stats = {};
    } else {
        RenderFrame(camera->GetView(glm::vec2(GetScreenTarget().GetSize())), camera->Background);
    }
    if (_sceneCapture) {
        SceneCapture done = std::move(_sceneCapture);
        // Emptied before the call, so a capture runs once and its callback can request another. It
        // comes before the overlays, which therefore do not appear in the picture.
        _sceneCapture = nullptr;
        done(CaptureScreen());
    }
    for (auto& [id, overlay] : _overlays) {
        overlay(GetScreenTarget(), _stats);
    }
}

void Renderer::RenderFrame(const CameraView& view, glm::vec4 background) {
    _stats = {};
    const SceneLight* light = SceneLight::GetActive();
    // The light's changes go into a copy for this frame, so the settings in Lighting stay as they
    // were.
    _frameLighting = light != nullptr ? light->Apply(Lighting) : Lighting;
    // Must precede the gathering and the upload: BlendsEdges and the box and particle passes read
    // _screen directly.
    RenderTarget& screen = GetScreenTarget();
    SceneDraws draws;
    _sink.Clear();
    CollectScene(draws);
    for (auto& [id, source] : _sources) {
        // Sources add to the same sink as the scene's instanced drawers, so equal mesh and
        // material pairs are merged.
        source(_sink);
    }
    _shadowsDrawn = Lighting.ShadowMapSize > 0;
    JobHandle shadowBoxes;
    if (_shadowsDrawn) {
        // Needs the complete draw list and sink, because the map is fitted around them.
        _lightViewProjection = FitShadow(draws);
        // On a worker while this thread orders and streams the same instances: both only read
        // them.
        shadowBoxes =
            JobSystem::Schedule([this, light = _lightViewProjection] { SplatShadowBoxes(light); });
    }
    UploadInstances(&view.View);

    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (_shadowsDrawn) {
        // Waits for the worker before its depths are uploaded, and so also before the sink can be
        // cleared for another frame.
        JobSystem::Complete(shadowBoxes);
        RenderShadows(draws, _lightViewProjection);
    }
    glActiveTexture(GL_TEXTURE0 + SHADOW_TEXTURE_UNIT);
    // Unit 1 gets no texture when shadows are off; u_shadowsOn is then 0.
    glBindTexture(GL_TEXTURE_2D, _shadowsDrawn ? _shadowMap.Get() : 0);
    glActiveTexture(GL_TEXTURE0);

    // After the shadow pass, which may have changed the framebuffer and the viewport.
    screen.BindForDrawing();
    glDepthMask(GL_TRUE);
    glClearDepthf(1.0f);
    // Colour too: grains leave the frame's alpha as cleared (opaque), and a cleared target is the
    // software renderer's cheapest start.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawMeshes(draws, view, false);
    // Before the batches, whose blended edges must find it behind them.
    DrawBackground(background);
    if (EarlyFlushes) {
        glFlush(); // rasterized on the software renderer's threads while this one sets up the rest
    }
    // Transparent meshes and particles come later, so they blend over the finished opaque picture.
    DrawBatches(view);
    DrawMeshes(draws, view, true);
    DrawParticles(draws, view);
    glBindVertexArray(0);
}

// [Warm-up]

constexpr int WARM_UP_FRAMES = 3;

// Small objects and materials that together exercise the box, mesh, sprite-like and particle
// paths. It lives only while WarmUp runs.
struct Renderer::WarmUpScene {
    glm::vec3 Eye{0.0f};   // the camera
    glm::vec3 Ahead{0.0f}; // five units in front of it, where it looks
    engine::Mesh Box = engine::Mesh::CreateBox(glm::vec3(0.025f));
    engine::Mesh Ball = engine::Mesh::CreateSphere(0.05f, 6, 4);
    engine::Mesh Quad = engine::Mesh::CreateQuad({0.2f, 0.2f});
    std::shared_ptr<Texture> Picture = std::make_shared<Texture>(2, 2);
    Material Lit{glm::vec4(0.8f, 0.6f, 0.4f, 1.0f), Shading::Lit};
    Material Unlit{glm::vec4(0.4f, 0.6f, 0.8f, 1.0f), Shading::Unlit};
    Material Clear{glm::vec4(0.6f, 0.8f, 0.4f, 0.5f), Shading::Lit};
    Material ClearUnlit{glm::vec4(1.0f, 1.0f, 1.0f, 0.5f), Shading::Unlit};
};

void Renderer::AddWarmUpDraws(SceneDraws& draws) const {
    // _warmUp is null outside WarmUp, so ordinary frames add nothing.
    if (_warmUp == nullptr) {
        return;
    }
    WarmUpScene& scene = *_warmUp;
    const glm::mat4 at = glm::translate(glm::mat4(1.0f), scene.Ahead);
    for (Material* material : {&scene.Clear, &scene.ClearUnlit}) {
        SceneDraws::Item item;
        item.Mesh = &scene.Quad;
        item.Material = material;
        // One quad is drawn with a texture and one without, so both ways through the mesh shader
        // are used.
        item.Texture = material == &scene.ClearUnlit ? scene.Picture.get() : nullptr;
        item.Color = material->Color;
        item.World = at;
        item.Lit = material->Shading == Shading::Lit;
        item.Transparent = true;
        draws.Items.push_back(item);
    }
    draws.Particles.push_back({glm::vec4(scene.Ahead, 0.05f), glm::vec4(1.0f)});
}

void Renderer::WarmUp() {
    const Camera* camera = Camera::GetMain();
    if (camera == nullptr) {
        return;
    }
    const CameraView view = camera->GetView(glm::vec2(GetScreenTarget().GetSize()));
    _warmUp = std::make_unique<WarmUpScene>();
    WarmUpScene& scene = *_warmUp;
    // The middle of the screen at depth 5, with the eye as the same point at depth 0, so all
    // warm-up objects lie on the line of sight.
    scene.Ahead = view.ScreenToWorldPoint({view.ScreenSize * 0.5f, 5.0f});
    scene.Eye = view.ScreenToWorldPoint({view.ScreenSize * 0.5f, 0.0f});
    scene.Picture->SetImage(Image::Filled(2, 2, {255, 255, 255, 128}));
    scene.Clear.Transparent = true;
    scene.ClearUnlit.Transparent = true;
    scene.ClearUnlit.MainTexture = scene.Picture;
    // Several boxes of each kind, so the far-first order and the shadow splats run as well.
    const int source = AddInstanceSource([&scene](InstanceSink& sink) {
        // The callback refers to the warm-up scene, so it must be removed before that scene is
        // destroyed.
        std::vector<glm::mat4> row;
        for (int i = 0; i < 24; ++i) {
            // Near and far along the line of sight: big points and small ones.
            const float depth = 0.3f + 0.25f * static_cast<float>(i);
            // The factors run from 0.3 to 6.05, and the two points are 5 units apart, so the boxes
            // stand from 1.5 to 30.25 units along the line.
            row.push_back(
                glm::translate(glm::mat4(1.0f), scene.Eye + (scene.Ahead - scene.Eye) * depth));
        }
        for (Material* material : {&scene.Lit, &scene.Unlit, &scene.Clear}) {
            sink.Add(scene.Box, *material, row);
        }
        sink.Add(scene.Ball, scene.Lit, row);
    });
    // Mesa's software renderer builds some variants only at a program's second frame (seen: the
    // boxes' unlit run), so the scene is drawn a few times over.
    for (int frame = 0; frame < WARM_UP_FRAMES; ++frame) {
        // This overload draws the scene only: overlays are not called and a pending capture is not
        // used up.
        RenderFrame(view, camera->Background);
    }
    // Blocks until the GPU has finished, so the cost is paid here and not in the first visible
    // frame.
    WaitForGpu();
    RemoveInstanceSource(source);
    _warmUp.reset();
}

// Gathers the registered sources and uploads them without drawing. Scene components are left out,
// and without a view nothing is sorted or merged.
void Renderer::StreamInstances() {
    _sink.Clear();
    for (auto& [id, source] : _sources) {
        source(_sink);
    }
    UploadInstances(nullptr);
}

void Renderer::WaitForGpu() {
    glFinish();
}

void Renderer::Submit() {
    // Hands queued commands to the driver and returns without waiting, unlike WaitForGpu.
    glFlush();
}

// [Output]

void Renderer::Present(glm::ivec2 drawableSize) {
    RenderTarget& screen = GetScreenTarget();
    screen.BindForReading();
    // Replaces only the draw side; the read side stays on the resolved picture that BindForReading
    // bound.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Equal sizes copy pixel for pixel; otherwise the picture is stretched to the window with
    // linear filtering, without keeping its proportions.
    const bool sameSize = drawableSize == screen.GetSize();
    glBlitFramebuffer(0, 0, screen.GetWidth(), screen.GetHeight(), 0, 0, drawableSize.x,
                      drawableSize.y, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Image Renderer::CaptureScreen() {
    RenderTarget& screen = GetScreenTarget();
    RenderTarget* previous = RenderTarget::GetActive();
    RenderTarget::SetActive(&screen);
    // The read resolves multisampling and puts the top row first. Without a current context the
    // image is empty.
    Image image = ReadActiveTargetPixels({0, 0, screen.GetWidth(), screen.GetHeight()});
    RenderTarget::SetActive(previous);
    return image;
}

} // namespace engine
