#pragma once

#include "engine/core/Result.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawOrder.h"
#include "engine/render/GlObjects.h"
#include "engine/render/Image.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShadowDepths.h"
#include "engine/render/Texture.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace engine {

/// What the renderer did in the last frame.
struct FrameStats {
    int DrawCalls = 0;
    int Batches = 0;   // instanced batches (one draw call each in the main pass, except that
                       // single-sampled, opaque boxes of one size and shading share one)
    int Instances = 0; // instances in those batches
};

/// Collects the instances to draw this frame, grouped by mesh and material: each group becomes
/// one batch, drawn with one draw call from one instance buffer streamed per frame (boxes as a list
/// of points, other meshes instanced).
class InstanceSink {
public:
    /// Adds instances of the mesh with the material; the matrices are copied now.
    void Add(Mesh& mesh, Material& material, std::span<const glm::mat4> worldMatrices);

    /// Room for this many more matrices of the group, filled by the caller (no second copy).
    std::span<glm::mat4> Reserve(Mesh& mesh, Material& material, size_t count);

    struct Group {
        engine::Mesh* Mesh = nullptr;
        engine::Material* Material = nullptr;
        std::vector<glm::mat4> Matrices;
    };

    /// This frame's groups, in the order of their first instance: a group's place here is its
    /// index for the frame. The groups kept from earlier frames beyond them (only their storage is
    /// reused) are never part of it.
    std::span<const Group> GetGroups() const { return {_groups.data(), _index.size()}; }

    /// Starts a frame: no groups (their storage is kept).
    void Clear();

private:
    Group& GroupOf(Mesh& mesh, Material& material);

    std::map<std::pair<Mesh*, Material*>, size_t> _index;
    std::vector<Group> _groups; // kept across frames so their storage is reused
};

/// Draws the frame: the main camera's view of the open scenes (scene objects with MeshDrawer,
/// SpriteDrawer and ParticleEffect) and the instanced batches that its instance sources add (the
/// entities), into the screen target, an offscreen frame of engine::Screen's size.
/// A window shows it with Present; a headless run reads it with CaptureScreen, so both see the
/// same picture. Needs a current GL context; one renderer at a time. Main thread only.
class Renderer {
public:
    /// Builds the programs in the current context; fails with the driver's message.
    static Result<std::unique_ptr<Renderer>> Create();

    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// The renderer that exists now, or null (headless without GL).
    static Renderer* GetCurrent();

    /// The scene's light; an enabled SceneLight turns its directions.
    engine::Lighting Lighting;

    /// Multisampling of the screen target (capped at what the driver offers; 1 turns it off).
    /// Grain edges are smoothed either way: single-sampled, by blending each pixel's coverage,
    /// which the software renderer does for far less than shading four samples.
    int Samples = 1;

    /// Hands finished parts of the frame to the driver early (a flush after the paper and board,
    /// and long box batches in two halves), so a software rasterizer's threads work on them while
    /// this thread sets up the rest. On by default on a software renderer only: a GPU gains
    /// nothing, and a tiled one may pay for the extra flushes.
    bool EarlyFlushes = false;

    /// Adds a producer of instances, called once per frame in RenderFrame; returns its id.
    using InstanceSource = std::function<void(InstanceSink&)>;
    int AddInstanceSource(InstanceSource source);

    void RemoveInstanceSource(int id);

    /// Adds a pass drawn over the frame at the end of RenderFrame() (the UI), into the screen
    /// target, whether or not there is a main camera; passes run in the order added. Returns its
    /// id.
    using OverlaySource = std::function<void(RenderTarget& target, FrameStats& stats)>;
    int AddOverlaySource(OverlaySource source);

    void RemoveOverlaySource(int id);

    /// Draws the main camera's view of the open scenes into the screen target (just the
    /// background when there is no main camera).
    void RenderFrame();

    /// Draws the same things as seen by this view (tests, benchmarks, other cameras).
    void RenderFrame(const CameraView& view, glm::vec4 background);

    /// Runs the instance sources and streams their instances to the GPU, as RenderFrame does
    /// first (benchmarks time it alone).
    void StreamInstances();

    /// Blocks until the GPU (or the software renderer) has finished every command given so far.
    void WaitForGpu();

    /// Hands every command given so far to the GPU (or the software renderer's threads) without
    /// waiting for them.
    void Submit();

    /// Draws, into the screen target and as the main camera sees it, a frame of the open scenes
    /// with one of each kind of thing the renderer can draw added in front of the camera (boxes
    /// lit, unlit and see-through, an instanced mesh, a see-through textured quad, a particle), and
    /// waits for it. A driver that builds each program's variants at their first draw (Mesa's
    /// software renderer takes up to 100 ms for one) builds them now, before the first frame is
    /// shown, rather than when the first grain or the first touch appears. The next frame draws
    /// over it.
    void WarmUp();

    /// Shows the frame in the window's framebuffer of this size (the window then swaps).
    void Present(glm::ivec2 drawableSize);

    /// The last frame's pixels, top row first.
    Image CaptureScreen();

    /// Hands the next frame's picture without its overlays (the UI) to done, once RenderFrame()
    /// has drawn the scene and before it draws the overlays; a later request replaces an earlier
    /// one not yet served.
    using SceneCapture = std::function<void(Image picture)>;

    void RequestSceneCapture(SceneCapture done) { _sceneCapture = std::move(done); }

    /// The screen target, made at the current screen size.
    RenderTarget& GetScreenTarget();

    const FrameStats& GetLastFrameStats() const { return _stats; }

private:
    struct Programs;
    struct SceneDraws;

    Renderer();

    void CollectScene(SceneDraws& draws);
    bool BlendsEdges(const InstanceSink::Group& group) const;
    void UploadInstances(const glm::mat4* view);
    glm::mat4 FitShadow(const SceneDraws& draws) const;
    void MakeShadowMap(int size);
    bool HasMeshCasters(const SceneDraws& draws) const;
    int GetShadowMapSize() const;
    // The boxes' part of the shadow map, drawn on the CPU into _shadowDepths; touches no GL.
    void SplatShadowBoxes(const glm::mat4& lightViewProjection);
    void RenderShadows(const SceneDraws& draws, const glm::mat4& lightViewProjection);
    void DrawBackground(glm::vec4 top);
    void DrawMeshes(const SceneDraws& draws, const CameraView& view, bool transparent);
    void DrawBatches(const CameraView& view);
    void FindBoxRuns();
    void DrawBoxBatch(const InstanceSink::Group& group, size_t first, size_t count,
                      bool colorPerBox, const CameraView& view);
    void DrawMeshBatch(const InstanceSink::Group& group, size_t first, const CameraView& view);
    void DrawParticles(const SceneDraws& draws, const CameraView& view);
    void AddWarmUpDraws(SceneDraws& draws) const;

    std::unique_ptr<Programs> _programs;
    std::unique_ptr<RenderTarget> _screen;
    GlTexture _shadowMap;
    GlFramebuffer _shadowFramebuffer;
    int _shadowMapSize = 0;
    ShadowDepths _shadowDepths;
    GlBuffer _instanceBuffer;
    size_t _instanceCapacity = 0; // matrices
    FarFirstOrder _farFirst;
    std::vector<glm::mat4> _staging; // the frame's instances, where the buffer cannot be mapped
    std::vector<glm::mat4> _merged;  // a run's matrices, each with its colour, before sorting

    // Opaque box batches of one size and shading drawn as one far-first list of points when their
    // edges blend (single-sampled), from the first of them.
    struct BoxRun {
        glm::vec3 HalfExtents{0.0f};
        bool Lit = true;
        size_t FirstGroup = 0;
        size_t Offset = 0; // matrices into the instance buffer
        size_t Count = 0;
    };

    static constexpr size_t NO_RUN = static_cast<size_t>(-1);
    std::vector<BoxRun> _boxRuns;
    std::vector<size_t> _runOfGroup; // per group of the sink: its run, or NO_RUN
    std::vector<size_t> _batchOffsets;
    GlBuffer _particleBuffer;
    GlVertexArray _particleArray;
    GlVertexArray _emptyArray;
    InstanceSink _sink;
    std::vector<std::pair<int, InstanceSource>> _sources;
    std::vector<std::pair<int, OverlaySource>> _overlays;
    SceneCapture _sceneCapture;
    int _nextSourceId = 1;
    bool _shadowsDrawn = false;
    glm::mat4 _lightViewProjection{1.0f};
    engine::Lighting _frameLighting; // Lighting as a scene light turns it, for this frame
    FrameStats _stats;

    // What WarmUp adds in front of the camera, while it draws.
    struct WarmUpScene;
    std::unique_ptr<WarmUpScene> _warmUp;
};

} // namespace engine
