/*
 * Each frame, derives one scale factor from the texture's pixel size, the camera's orthographic
 * size and the screen's aspect ratio, and writes it to the transform of the drawer's object. The
 * Describe helpers format the measurements for the debug log. A missing drawer, sprite or camera
 * ends the frame before that log, and a perspective camera ends it just after.
 */
#include "velmora/ui/SpriteRenderFitCamera.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneTransform.h"
#include "velmora/core/Log.h"
#include "velmora/ui/ScreenUtil.h"
#include "velmora/ui/SpriteExtension.h"

#include <fmt/format.h>

#include <string>

namespace velmora {

namespace {

std::string Describe(glm::vec2 v) {
    return fmt::format("({:.2f}, {:.2f})", v.x, v.y);
}

std::string Describe(glm::vec3 v) {
    return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z);
}

std::string Describe(const engine::Bounds& bounds) {
    return fmt::format("min {} max {}", Describe(bounds.Min), Describe(bounds.Max));
}

std::string Describe(const engine::PixelRect& rect) {
    return fmt::format("(x {}, y {}, width {}, height {})", rect.X, rect.Y, rect.Width,
                       rect.Height);
}

// The vector holds a rectangle here: z and w are its width and height, not a second corner.
std::string DescribeUv(glm::vec4 uv) {
    return fmt::format("(x {:.3f}, y {:.3f}, width {:.3f}, height {:.3f})", uv.x, uv.y, uv.z, uv.w);
}

// The uniform scale that fits a texture of this pixel size to an orthographic view (half its
// height in world units) on a screen of this aspect ratio (width / height).
float FitScale(glm::ivec2 textureSize, float orthographicSize, float aspectRatio) {
    const float width = static_cast<float>(textureSize.x);
    const float height = static_cast<float>(textureSize.y);
    // 0.01: the sprite's 100 pixels per world unit.
    if (aspectRatio > width / height) {
        return width / (orthographicSize * aspectRatio * 2.0f) * 0.01f;
    }
    return height / (orthographicSize + orthographicSize) * 0.01f;
}

} // namespace

void SpriteRenderFitCamera::OnUpdate() {
    engine::SpriteDrawer* drawer = SpriteDisplay.Get();
    engine::Camera* camera = Camera.Get();
    if (drawer == nullptr || camera == nullptr || drawer->Sprite == nullptr) {
        // The flag is never cleared, so fields that are set and later lost again bring no second
        // warning.
        if (!_reportedMissing) {
            VEL_LOG_WARN("Sprite",
                         "SpriteRenderFitCamera on '{}' needs a sprite drawer with a sprite and a "
                         "camera; it does nothing until both are set",
                         GetSceneObject().Name);
            _reportedMissing = true;
        }
        return;
    }
    const engine::Sprite& sprite = *drawer->Sprite;
    const glm::ivec2 size = SpriteExtension::Size(sprite);
    VEL_LOG_DEBUG("Sprite", "DrawSize: {}\nBounds: {}\nRect: {}\nTextureRect: {}",
                  Describe(drawer->GetDrawSize()), Describe(sprite.GetBounds()),
                  Describe(sprite.Rect), DescribeUv(sprite.GetUvRect()));
    // Has to stay below the log call, which also serves perspective cameras.
    if (!camera->IsOrthographic()) {
        return;
    }
    // Texture size and orthographic size are read afresh each frame, but AspectRatio() comes from
    // the kept screen size, so rotating the screen does not change the scale until
    // ResetCachedSize() is called.
    const float scale = FitScale(size, camera->OrthographicSize, ScreenUtil::AspectRatio());
    // Overwrites all three axes, so a scale set elsewhere on this object lasts only until the next
    // update.
    engine::RequireTransform(drawer->GetSceneObject()).LocalScale = glm::vec3(scale);
}

} // namespace velmora
