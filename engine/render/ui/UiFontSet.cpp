/*
 * Bakes one face into atlases at whole pixel sizes and gives each text the atlas nearest the size
 * it is seen at. AssignFonts walks the canvases, measures each text's scale with PixelsPerUnit and
 * asks GetFont, which finds, bakes or substitutes an atlas. The map of fonts is both the cache
 * and, through Owns, the test of which texts this set may change.
 */
#include "engine/render/ui/UiFontSet.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiHierarchy.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace {

// Screen pixels one local unit of the rect spans upwards at its centre: the scale its text is seen
// at. Nothing when the rect is not on the screen's side of its camera, or its canvas draws nothing.
std::optional<float> PixelsPerUnit(const UiRect& rect, const Canvas& root) {
    const glm::mat4 toWorld = rect.GetLocalToWorld();
    // With w = 0 the translation drops out, leaving one local unit upwards with the rect's
    // rotation and scale.
    const glm::vec3 up(toWorld * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
    const std::optional<CameraProjection> camera = root.GetCameraProjection();
    if (root.RenderMode == CanvasRenderMode::ScreenOverlay || !camera) {
        // Without a camera a World canvas has no scale to measure; the other modes are then
        // measured as an overlay.
        if (root.RenderMode == CanvasRenderMode::World) {
            return std::nullopt;
        }
        return glm::length(up); // an overlay's world space is screen pixels
    }
    const glm::vec3 centre(toWorld * glm::vec4(rect.GetRect().GetCenter(), 0.0f, 1.0f));
    // Projecting both ends of the unit includes the camera's effect: ends at y 300 and 302, with
    // equal x, give a scale of 2.
    const glm::vec3 from = camera->WorldToScreenPoint(centre);
    const glm::vec3 to = camera->WorldToScreenPoint(centre + up);
    if (from.z <= 0.0f || to.z <= 0.0f) {
        return std::nullopt;
    }
    return glm::length(glm::vec2(to) - glm::vec2(from));
}

} // namespace

UiFontSet::UiFontSet(std::unique_ptr<FontFace> face, UiTextureRegistry& textures)
    : _face(std::move(face))
    , _textures(textures) {}

UiFontSet::~UiFontSet() {
    // Must come first: Owns recognises the texts' fonts by searching the map, which is still
    // filled here.
    ReleaseFromTexts();
    for (const auto& [size, font] : _fonts) {
        _textures.Remove(font->GetTexture());
    }
}

const FontAtlas* UiFontSet::GetFont(float pixelSize) {
    // Whole sizes let close requests share an atlas: 23.6 becomes 24, and 300 is clamped to 160.
    const int size =
        static_cast<int>(std::lround(std::clamp(pixelSize, MIN_PIXEL_SIZE, MAX_PIXEL_SIZE)));
    if (const auto found = _fonts.find(size); found != _fonts.end()) {
        return found->second.get();
    }
    if (_fonts.size() >= MAX_FONTS) {
        // Nothing is evicted. On a tie the smaller size wins, as the map is in ascending order:
        // with 20 and 24 baked, 22 gets 20.
        const auto nearest =
            std::min_element(_fonts.begin(), _fonts.end(), [size](auto& a, auto& b) {
                return std::abs(a.first - size) < std::abs(b.first - size);
            });
        return nearest->second.get();
    }
    const UiTexture id = _textures.NewId();
    Result<std::unique_ptr<FontAtlas>> baked =
        FontAtlas::Bake(*_face, static_cast<float>(size), id);
    if (!baked) {
        // A failed size is not cached, so each later request bakes again; the flag keeps that to
        // one log line per set.
        if (!_bakeFailureLogged) {
            LogError("Ui", "{}", baked.Error().Message);
            _bakeFailureLogged = true;
        }
        return nullptr;
    }
    _textures.Set(id, (*baked)->GetAtlasTexture());
    return _fonts.emplace(size, std::move(*baked)).first->second.get();
}

void UiFontSet::AssignFonts(std::span<Canvas* const> rootCanvases) {
    for (Canvas* root : rootCanvases) {
        VisitInDrawOrder(root->GetUiRect(), [this, root](UiRect& rect, const UiBranchState&) {
            for (const auto& component : rect.GetSceneObject().GetComponents()) {
                auto* text = dynamic_cast<UiText*>(component.get());
                if (text == nullptr || !text->IsActiveAndEnabled()) {
                    continue;
                }
                const IUiFont* current = text->GetFont();
                const std::optional<float> scale = PixelsPerUnit(rect, *root);
                // A text with a foreign font, or one whose scale can't be measured, stays as it
                // is.
                if ((current != nullptr && !Owns(current)) || !scale) {
                    continue;
                }
                // Clamped like the baked sizes, so a text seen at 400 pixels is compared as 160
                // and keeps its 160 font.
                const float wanted =
                    std::clamp(text->GetFontSize() * *scale, MIN_PIXEL_SIZE, MAX_PIXEL_SIZE);
                // Some slack, so a text that scales a little (a pressed button) keeps its font.
                if (current != nullptr
                    && std::abs(current->GetPixelSize() - wanted) <= SIZE_TOLERANCE * wanted) {
                    // At font size 20 and scale 1.5 the text wants 30: a 28 font is within 3 and
                    // stays, a 26 font is replaced.
                    continue;
                }
                const FontAtlas* font = GetFont(wanted);
                // A full set can return the font the text already has; a failed bake leaves the
                // text unchanged.
                if (font != nullptr && font != current) {
                    text->SetFont(font);
                }
            }
        });
    }
}

// Compares addresses without dereferencing, so null gives false.
bool UiFontSet::Owns(const IUiFont* font) const {
    return std::any_of(_fonts.begin(), _fonts.end(),
                       [font](const auto& entry) { return entry.second.get() == font; });
}

void UiFontSet::ReleaseFromTexts() const {
    // Searches all open scenes, inactive texts included, since a text may have left the canvases
    // it was assigned on.
    for (const Scene* scene : SceneRegistry::Get().GetOpenScenes()) {
        for (const auto& object : scene->GetObjects()) {
            for (const auto& component : object->GetComponents()) {
                auto* text = dynamic_cast<UiText*>(component.get());
                if (text != nullptr && Owns(text->GetFont())) {
                    text->SetFont(nullptr);
                }
            }
        }
    }
}

} // namespace engine
