/*
 * Builds the bodies of a sand scene: a static paper box, single grains, and the starting poses of
 * a pour. PourPattern sizes a disc of slots once, in its constructor, and Frame then hands out
 * poses from it until the grains run out. The poses are plain data; a caller turns them into
 * entities with MakeGrain.
 */
#include "tests/support/physics/GrainScene.h"

#include "engine/ecs/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/GrainBody.h"
#include "engine/physics/PhysicsDamping.h"
#include "engine/physics/PhysicsMass.h"
#include "engine/physics/Velocity.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testing_support {

using namespace engine;

namespace {

constexpr float SLOT_SPACING = 0.075f;
constexpr int LAYERS = 10;
constexpr float JITTER = 0.005f;  // units, so that grains do not stack in columns
constexpr float MAX_TILT = 0.15f; // radians

} // namespace

// The box hangs below its top face: with top 0 and depth 0.2 the centre is at y = -0.1.
// WorldMatrix is composed from the same pose, so the two agree from the start.
Entity MakePaper(World& world, const PaperShape& shape, float top) {
    Collider collider =
        Collider::MakeBox({shape.Size.x * 0.5f, shape.Depth * 0.5f, shape.Size.y * 0.5f},
                          ColliderFlags::RaiseCollisionEvents);
    collider.Friction = shape.Friction;
    const glm::vec3 centre(0.0f, top - shape.Depth * 0.5f, 0.0f);
    const glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    return world.CreateEntity(collider, Position{centre}, Rotation{rotation},
                              WorldMatrix{ComposePose(centre, rotation)});
}

Entity MakeGrain(World& world, const BodyPose& pose, glm::vec3 velocity) {
    const GrainBody grain = MakeGrainBody(game::GRAIN_HALF_EXTENT);
    return world.CreateEntity(grain.Shape, grain.Mass, grain.Damping, Position{pose.Position},
                              Rotation{pose.Rotation}, Velocity{velocity, glm::vec3(0.0f)},
                              WorldMatrix{ComposePose(pose.Position, pose.Rotation)});
}

// Grains per frame are rounded up so that the pour ends in time: 100 grains over 30 frames give
// 129 / 30 = 4, and the last come in frame 25. Fewer than one frame counts as one.
PourPattern::PourPattern(int grains, int frames, glm::vec3 centre, uint64_t seed)
    : _centre(centre)
    , _grains(grains)
    , _perFrame(std::max(1, (grains + std::max(frames, 1) - 1) / std::max(frames, 1)))
    , _random(seed) {
    // The smallest disc of slots that holds a frame's grains.
    float radius = SLOT_SPACING;
    // Grows the disc by half a slot until it is big enough. The first radius holds 5 slots (the
    // centre and four neighbours), the next, 1.5 slots wide, holds 9.
    for (;;) {
        _slots.clear();
        const int steps = static_cast<int>(std::ceil(radius / SLOT_SPACING));
        for (int x = -steps; x <= steps; ++x) {
            for (int z = -steps; z <= steps; ++z) {
                const glm::vec2 offset(static_cast<float>(x) * SLOT_SPACING,
                                       static_cast<float>(z) * SLOT_SPACING);
                if (offset.x * offset.x + offset.y * offset.y <= radius * radius) {
                    _slots.push_back(offset);
                }
            }
        }
        if (static_cast<int>(_slots.size()) >= _perFrame) {
            break;
        }
        radius += SLOT_SPACING * 0.5f;
    }
}

// The frame number only picks the layer; progress is kept in _poured, so call this once per frame.
// The returned vector is refilled by the next call.
const std::vector<BodyPose>& PourPattern::Frame(int frame) {
    _frame.clear();
    const int count = std::min(_perFrame, _grains - _poured);
    // The double modulo keeps the layer in 0 to 9 for negative frames too: 13 gives 3, -1 gives 9.
    const float height =
        _centre.y + SLOT_SPACING * static_cast<float>(((frame % LAYERS) + LAYERS) % LAYERS);
    // A frame's grains take a spread of the slots, starting at a different slot each frame.
    const size_t start = _random.NextBelow(static_cast<uint32_t>(_slots.size()));
    for (int i = 0; i < count; ++i) {
        // count is never above the number of slots, so no slot is taken twice in a frame. With 4
        // grains, 5 slots and start 3 the slots are 3, 4, 0, 1.
        const size_t slot =
            (start
             + static_cast<size_t>(i) * _slots.size() / static_cast<size_t>(std::max(count, 1)))
            % _slots.size();
        const glm::vec2 offset =
            _slots[slot]
            + glm::vec2(_random.Range(-JITTER, JITTER), _random.Range(-JITTER, JITTER));
        // The fixed z of 1 keeps the vector from being zero, which normalize could not handle.
        const glm::vec3 axis =
            glm::normalize(glm::vec3(_random.Range(-1.0f, 1.0f), _random.Range(-1.0f, 1.0f), 1.0f));
        const float tilt = _random.Range(-MAX_TILT, MAX_TILT);
        const float turn = _random.Range(-std::numbers::pi_v<float>, std::numbers::pi_v<float>);
        // The right-hand factor acts first: the grain turns about the vertical, then tilts.
        const glm::quat rotation =
            glm::angleAxis(tilt, axis) * glm::angleAxis(turn, glm::vec3(0, 1, 0));
        _frame.push_back({_centre + glm::vec3(offset.x, height - _centre.y, offset.y), rotation});
    }
    _poured += count;
    return _frame;
}

} // namespace testing_support
