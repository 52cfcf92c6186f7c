/*
 * Reads grains from a CSV dump and rebuilds them as a physics scene for benchmarks. LoadPicture
 * turns each row into a PictureGrain, TilePicture can widen the list, and PictureWorld's
 * constructor takes it: stuck grains become children of the paper body, the others dynamic bodies
 * of their own. SandStream supplies repeatable start poses that suit AddGrain. The geometry rests
 * on PAPER_REST, which maps a paper point (x, y, z) to world (-x, -y, z), so x changes sign
 * between the two spaces and the paper's thickness hangs below world y = 0.
 */
#include "bench/physics/PictureFixture.h"

#include "engine/core/Files.h"
#include "engine/physics/GrainBody.h"

#include <glm/gtc/quaternion.hpp>

#include <sstream>
#include <string>

namespace physics_bench {

namespace {

// The paper lies turned half a turn about z, so its glued face (local -y) looks up.
const glm::quat PAPER_REST = glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1));

} // namespace

std::filesystem::path PictureFixturePath() {
    return std::filesystem::path(SANDPAPER_SOURCE_DIR) / "bench" / "fixtures" / "picture.csv";
}

engine::Result<std::vector<PictureGrain>> LoadPicture(const std::filesystem::path& file) {
    const auto text = engine::ReadFileText(file);
    if (!text) {
        return text.Error();
    }
    std::istringstream lines(*text);
    std::string line;
    std::getline(lines, line); // header
    std::vector<PictureGrain> grains;
    int number = 1;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream fields(line);
        PictureGrain grain;
        uint64_t entity = 0;
        int stuck = 0;
        int colour = 0;
        char comma = 0;
        fields >> entity >> comma >> stuck >> comma >> colour >> comma >> grain.World.x >> comma
            >> grain.World.y >> comma >> grain.World.z >> comma >> grain.Local.x >> comma
            >> grain.Local.y >> comma >> grain.Local.z >> comma >> grain.Rotation.w >> comma
            >> grain.Rotation.x >> comma >> grain.Rotation.y >> comma >> grain.Rotation.z;
        // One failed read makes the later ones fail too, so a single check covers the whole row. A
        // blank line fails as well and rejects the file.
        if (!fields) {
            return engine::Error("{}:{}: not a line of the grains dump", file.string(), number);
        }
        grain.Stuck = stuck == 1;
        grains.push_back(grain);
    }
    return grains;
}

std::vector<PictureGrain> TilePicture(const std::vector<PictureGrain>& grains, int copies,
                                      float width) {
    std::vector<PictureGrain> tiled;
    tiled.reserve(grains.size() * static_cast<size_t>(copies));
    for (int copy = 0; copy < copies; ++copy) {
        const float shift = width * static_cast<float>(copy);
        for (PictureGrain grain : grains) {
            // The flat paper's x runs along world -x.
            grain.Local.x += shift;
            // With width 4, copy 2 moves a grain by +8 in Local.x and by -8 in World.x, so both
            // still name the same spot on the paper.
            grain.World.x -= shift;
            tiled.push_back(grain);
        }
    }
    return tiled;
}

SandStream::SandStream(glm::vec2 paperSize, uint64_t seed)
    : _size(paperSize)
    , _state(seed * 2862933555777941757ull + 3037000493ull) {}

std::vector<engine::BodyPose> SandStream::Next(int count) {
    std::vector<engine::BodyPose> poses;
    for (int i = 0; i < count; ++i) {
        const auto next = [this] {
            _state = _state * 6364136223846793005ull + 1442695040888963407ull;
            // The top 24 bits fit a float exactly, so the result stays below 1.
            return static_cast<float>(_state >> 40) / static_cast<float>(1u << 24);
        };
        // Keeps 0.2 clear of each edge: on a paper 4 wide, x runs from 0.2 to 3.8. Each pose takes
        // three draws in the order x, z, height, so reordering them changes the stream for a given
        // seed.
        const float x = 0.2f + next() * (_size.x - 0.4f);
        const float z = 0.2f + next() * (_size.y - 0.4f);
        // Over the flat paper: its x runs along world -x, its z along world z.
        poses.push_back({{-x, 3.0f + next() * 0.05f, z}});
    }
    return poses;
}

engine::BodyPose PaperPoseAt(float degrees) {
    // The rest turn applies first, then the turn about world x. At -90 the paper's z axis points
    // up.
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0));
    return {glm::vec3(0.0f), turn * PAPER_REST};
}

PictureWorld::PictureWorld(const std::vector<PictureGrain>& grains, const PaperPlan& paper)
    : _physics(std::make_unique<engine::PhysicsWorld>()) {
    std::vector<glm::vec3> corners;
    for (const float y : {0.0f, paper.Thickness}) {
        for (const glm::vec2 c : {glm::vec2(0.0f), glm::vec2(paper.Size.x, 0.0f), paper.Size,
                                  glm::vec2(0.0f, paper.Size.y)}) {
            corners.emplace_back(c.x, y, c.y);
        }
    }
    engine::BodyDesc sheet;
    sheet.Owner = _paperEntity;
    sheet.Shape = engine::Collider::MakeConvexMesh(_physics->CreateConvexMesh(corners).Value(),
                                                   engine::ColliderFlags::RaiseCollisionEvents);
    sheet.Shape.Friction = paper.Friction;
    sheet.Pose = PaperPoseAt(0.0f);
    _paper = _physics->CreateBody(sheet).Value();
    const engine::GrainBody body = engine::MakeGrainBody();
    for (const PictureGrain& grain : grains) {
        engine::BodyDesc desc;
        // The paper holds entity 1, so grains count up from 2.
        desc.Owner = {_nextEntity++, 1};
        desc.Shape = body.Shape;
        desc.Mass = body.Mass;
        desc.Damping = body.Damping;
        if (grain.Stuck) {
            // A child's pose is in the paper's space. The grain's rotation is a world one with the
            // paper flat, so the inverse of the rest turn takes it there.
            desc.Pose = {grain.Local, glm::conjugate(PAPER_REST) * grain.Rotation};
            (void)_physics->CreateChildBody(desc, _paperEntity, sheet.Pose).Value();
            continue;
        }
        desc.Motion = engine::BodyMotion::Dynamic;
        desc.Pose = {grain.World, grain.Rotation};
        (void)_physics->CreateBody(desc).Value();
        ++_loose;
    }
}

void PictureWorld::AddGrain(const engine::BodyPose& pose) {
    const engine::GrainBody body = engine::MakeGrainBody();
    engine::BodyDesc desc;
    desc.Owner = {_nextEntity++, 1};
    desc.Shape = body.Shape;
    desc.Mass = body.Mass;
    desc.Damping = body.Damping;
    desc.Motion = engine::BodyMotion::Dynamic;
    desc.Pose = pose;
    desc.Speed.Linear = {0.0f, -3.0f, 0.0f};
    (void)_physics->CreateBody(desc).Value();
    ++_loose;
}

void PictureWorld::TurnPaper(float degrees) {
    const engine::BodyPose pose = PaperPoseAt(degrees);
    // The collider and the stuck grains are moved by separate calls and need the same pose, or the
    // grains would leave the sheet.
    _physics->SetStaticPose(_paper, pose);
    _physics->SetParentPose(_paperEntity, pose);
}

} // namespace physics_bench
