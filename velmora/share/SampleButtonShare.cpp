/*
 * Turns a button click into a saved screenshot and a share request. OnCreate subscribes to the
 * button, and Share then runs the steps in order: capture the pixels, drop the alpha, encode a PNG
 * in memory, write it to the cache folder, and hand its path to SocialShare with the button's
 * area. The saving helpers return a Result, so the first failing step ends the chain and Share
 * logs its message. On a desktop SavedOnDesktop hears the outcome before that check, and sharing
 * is still attempted after a successful save.
 */
#include "velmora/share/SampleButtonShare.h"

#include "engine/android/JavaBridge.h"
#include "engine/core/Files.h"
#include "engine/core/Paths.h"
#include "engine/core/Screen.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Subscribe.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiRect.h"
#include "velmora/core/ComponentExtension.h"
#include "velmora/core/Log.h"
#include "velmora/share/SocialShare.h"
#include "velmora/ui/UiRectExtension.h"

#include <stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

namespace {

constexpr const char* SHARE_TEXT = "Text";
constexpr const char* SHARE_LINK = "https://example.com/";
// One fixed name, so each new picture replaces the last instead of filling the cache folder.
constexpr const char* PICTURE_NAME = "test.png";

// Receives the encoder's output for stbi_write_png_to_func. The context must be the byte vector
// passed there; appending keeps the bytes in order however many pieces arrive.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The screen has no use for transparency, and other apps show an RGBA screenshot against their
// own background: the file keeps red, green and blue only.
Result<std::vector<uint8_t>> EncodeRgbPng(const engine::Image& image) {
    if (image.IsEmpty()) {
        return Error("the screen capture is empty ({}x{})", image.Width, image.Height);
    }
    std::vector<uint8_t> rgb;
    // The cast comes first so that the product is worked out in size_t and a large screen cannot
    // overflow int.
    rgb.reserve(static_cast<size_t>(image.Width) * image.Height * 3);
    // Copies three bytes and skips the fourth: 8 bytes of RGBA (two pixels) are read at i = 0 and
    // 4 and become 6. Writing the test as i + 3 < size stops before an incomplete last pixel and
    // avoids the unsigned wrap of size - 3 on a tiny buffer.
    for (size_t i = 0; i + 3 < image.Pixels.size(); i += 4) {
        rgb.insert(rgb.end(), image.Pixels.begin() + static_cast<std::ptrdiff_t>(i),
                   image.Pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    std::vector<uint8_t> png;
    // Rows are packed without padding, so the stride is Width * 3, for instance 300 bytes for 100
    // pixels. The encoder returns 0 on failure.
    if (stbi_write_png_to_func(AppendBytes, &png, image.Width, image.Height, 3, rgb.data(),
                               image.Width * 3)
        == 0) {
        return Error("cannot encode the {}x{} screen capture as PNG", image.Width, image.Height);
    }
    return png;
}

// The last frame the renderer drew, read from its screen target into the texture.
Result<void> ReadScreenInto(engine::Texture& texture) {
    if (!engine::GlContext::IsCurrent() || engine::RenderTarget::GetScreen() == nullptr) {
        return Error("there is no rendered screen to capture (no GL context or renderer)");
    }
    // Restored below so that drawing after the capture still goes to the target the caller had
    // active.
    engine::RenderTarget* previous = engine::RenderTarget::GetActive();
    engine::RenderTarget::SetActive(nullptr); // the screen
    texture.ReadPixels({0, 0, texture.GetWidth(), texture.GetHeight()}, 0, 0);
    engine::RenderTarget::SetActive(previous);
    return Ok();
}

// The screen as PNG bytes. The capture's texture is gone before this returns.
Result<std::vector<uint8_t>> CaptureScreenPng(const SampleButtonShare::ScreenCapture& capture) {
    const glm::ivec2 screen = engine::Screen::GetSize();
    auto texture = std::make_unique<engine::Texture>(screen.x, screen.y);
    if (capture) {
        texture->SetImage(capture());
    } else if (Result<void> read = ReadScreenInto(*texture); !read) {
        return read.Error();
    }
    // Never drawn, so its pixels need not go to the GPU before they are encoded.
    Result<std::vector<uint8_t>> png = EncodeRgbPng(texture->GetImage());
    texture.reset();
    return png;
}

Result<std::filesystem::path> SaveScreenshot(const SampleButtonShare::ScreenCapture& capture) {
    // Capturing comes before the file work, so a failed capture leaves the previous picture on
    // disk as it was.
    Result<std::vector<uint8_t>> png = CaptureScreenPng(capture);
    if (!png) {
        return png.Error();
    }
    const Result<std::filesystem::path> folder = engine::Paths::TemporaryCacheFolder();
    if (!folder) {
        return Error("there is no cache folder to write it to ({})", folder.Error().Message);
    }
    if (Result<void> made = engine::EnsureFolder(*folder); !made) {
        return made.Error();
    }
    // Replaced whole, never written through: a link planted under the picture's name is swapped
    // for the picture, and whatever it pointed at is left alone.
    const std::filesystem::path path = engine::Paths::Join(*folder, PICTURE_NAME);
    if (Result<void> written = engine::WriteFileAtomically(path, *png); !written) {
        return written.Error();
    }
    return path;
}

void ReportShareFailure(const engine::Error& error) {
    if (engine::JavaBridge::IsAvailable()) {
        VEL_LOG_ERROR("Share", "the share failed: {}", error.Message);
        return;
    }
    // Every share fails alike without a Java VM: say so once.
    static std::once_flag reported;
    std::call_once(
        reported, [&error] { VEL_LOG_WARN("Share", "sharing is unavailable: {}", error.Message); });
}

} // namespace

engine::UiRect* SampleButtonShare::UiRect() {
    return ComponentExtension::GetComponentInstance(*this, _UiRect).Get();
}

engine::Canvas* SampleButtonShare::Canvas() {
    engine::UiRect* rect = UiRect();
    return rect != nullptr ? UiRectExtension::GetRootCanvas(*rect, _Canvas).Get() : nullptr;
}

engine::FloatRect SampleButtonShare::GetShareRect() {
    engine::UiRect* rect = UiRect();
    engine::Canvas* canvas = Canvas();
    if (rect == nullptr || canvas == nullptr) {
        VEL_LOG_WARN("Share",
                     "SampleButtonShare on '{}' has no UI rect on a canvas; it shares "
                     "an empty area",
                     GetSceneObject().Name);
        return {};
    }
    const engine::FloatRect local = rect->GetRect();
    // Both corners are converted, then subtracted for the size: (0.25, 0.1) and (0.75, 0.3) give x
    // 0.25, y 0.1, width 0.5, height 0.2.
    const glm::vec2 lowerLeft =
        UiRectExtension::GetViewPortPosition(*rect, *canvas, local.GetMin());
    const glm::vec2 upperRight =
        UiRectExtension::GetViewPortPosition(*rect, *canvas, local.GetMax());
    return {lowerLeft.x, lowerLeft.y, upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y};
}

void SampleButtonShare::Share() {
    const Result<std::filesystem::path> saved = SaveScreenshot(CaptureScreen);
#if !defined(__ANDROID__)
    // No share sheet comes up on a desktop: the picture itself is what the player gets.
    if (SavedOnDesktop) {
        SavedOnDesktop(saved);
    }
#endif
    // Stops here so that an older test.png still in the folder is not shared as the new one.
    if (!saved) {
        VEL_LOG_ERROR("Share", "the screenshot could not be saved, so nothing was shared: {}",
                      saved.Error().Message);
        return;
    }
#if !defined(__ANDROID__)
    VEL_LOG_INFO("Share", "the screenshot was saved to {}", saved->string());
#endif
    // The outcome callback is empty because SocialShare never calls it, but the completion
    // callback is required. The string made by saved->string() lives until the call returns, which
    // keeps the view of it valid.
    const Result<void> shared =
        SocialShare::Share([](SocialShare::SocialResult) {},
                           [] { VEL_LOG_INFO("Share", "back in the game after the share"); },
                           GetShareRect(), SHARE_TEXT, SHARE_LINK, saved->string());
    if (!shared) {
        ReportShareFailure(shared.Error());
    }
}

void SampleButtonShare::OnCreate() {
    engine::Button* button = GetSceneObject().GetComponent<engine::Button>();
    if (button == nullptr) {
        VEL_LOG_WARN("Share", "SampleButtonShare on '{}' has no button whose clicks it could share",
                     GetSceneObject().Name);
        return;
    }
    // The handler holds a plain this, so the subscription is tied to this component's lifetime.
    engine::SubscribeWhileAlive(button->GetClicks(), *this,
                                [this](const engine::Click&) { Share(); });
}

} // namespace velmora
