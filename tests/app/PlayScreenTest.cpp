// The play screen as the game runs it headless, looked at after every frame: what it shows the
// player besides the board.
#include "app/Program.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Files.h"
#include "engine/core/Paths.h"
#include "engine/core/Preferences.h"
#include "engine/core/Screen.h"
#include "engine/render/Image.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRaycaster.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiText.h"
#include "game/interaction/ColorButton.h"
#include "game/interaction/MuteButton.h"
#include "game/interaction/ShapeGlyph.h"
#include "game/state/StageLoader.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/TestFolder.h"
#include "tests/app/ScriptedRun.h"

using namespace game;

namespace {

using testing_support::TestFolder;

// What the screen showed after one frame.
struct Seen {
    bool GlueSign = false;
    bool Notice = false;
    std::string NoticeText;
    bool Muted = false;
    std::optional<GlyphShape> MuteIcon;
    std::array<glm::vec2, 4> Swatches{}; // the colour buttons' centres, window pixels
    float SwatchRadius = 0.0f;           // window pixels
};

// The object of that name in the open scenes, shown or not.
const engine::SceneObject* FindObject(std::string_view name) {
    for (const engine::Scene* scene : engine::SceneRegistry::Get().GetOpenScenes()) {
        for (const auto& object : scene->GetObjects()) {
            if (object->Name == name) {
                return object.get();
            }
        }
    }
    return nullptr;
}

bool IsShown(std::string_view name) {
    const engine::SceneObject* object = FindObject(name);
    return object != nullptr && object->IsActive();
}

// The centre of a UI object in window pixels (origin top-left), and half its width.
std::pair<glm::vec2, float> PlaceOf(std::string_view name) {
    const engine::SceneObject* object = FindObject(name);
    const engine::UiRect* rect =
        object != nullptr ? object->GetComponent<engine::UiRect>() : nullptr;
    const engine::Canvas* canvas =
        rect != nullptr ? engine::Canvas::FindNearest(rect->GetSceneObject()) : nullptr;
    if (canvas == nullptr) {
        return {glm::vec2(0.0f), 0.0f};
    }
    const auto corners = rect->GetWorldCorners();
    const glm::vec2 low = engine::GetScreenPoint(canvas->GetRootCanvas(), corners[0]);
    const glm::vec2 high = engine::GetScreenPoint(canvas->GetRootCanvas(), corners[2]);
    const float height = static_cast<float>(engine::Screen::GetSize().y);
    const glm::vec2 centre = (low + high) * 0.5f;
    return {{centre.x, height - centre.y}, (high.x - low.x) * 0.5f};
}

class PlayScreenTest : public testing::Test {
protected:
    // Plays the script for the frames, the screen rendered offscreen when asked, and returns what
    // was shown after each frame.
    std::vector<Seen> Play(const std::string& script, int frames, bool rendered = false,
                           const std::vector<std::string>& outputs = {}) {
        std::vector<std::string> arguments =
            testing_support::ScriptedRun(_folder.Path(), script, frames, 2);
        if (!rendered) {
            arguments.push_back("--no-render");
        }
        arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        std::vector<Seen> seen;
        std::ostringstream out;
        std::ostringstream err;
        const int code = app::RunProgram(arguments, out, err, [&seen](int) {
            Seen now;
            now.GlueSign = IsShown("GlueOff");
            now.Notice = IsShown("Notice");
            if (const engine::SceneObject* text = FindObject("NoticeText")) {
                now.NoticeText = text->GetComponent<engine::UiText>()->GetText();
            }
            if (const engine::SceneObject* mute = FindObject("Mute")) {
                now.Muted = mute->GetComponent<MuteButton>()->IsMuted();
            }
            if (const engine::SceneObject* icon = FindObject("MuteIcon")) {
                now.MuteIcon = icon->GetComponent<ShapeGlyph>()->GetShape();
            }
            for (size_t i = 0; i < now.Swatches.size(); ++i) {
                std::tie(now.Swatches[i], now.SwatchRadius) = PlaceOf("Color" + std::to_string(i));
            }
            seen.push_back(now);
        });
        EXPECT_EQ(code, 0) << err.str();
        return seen;
    }

    void TearDown() override {
        // The process keeps its preferences: the next test starts with the sound on.
        engine::StoredPreferences().DeleteKey(MuteButton::PREFERENCE);
    }

    TestFolder _folder;
};

TEST_F(PlayScreenTest, SignShowsWhileTheSpaceKeyHasTheGlueOff) {
    const std::vector<Seen> seen = Play("5 key space\n20 key space\n", 30);
    ASSERT_EQ(seen.size(), 30U);
    // The glue goes off in the frame of the key; the sign shows from the next frame on.
    for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(seen[static_cast<size_t>(frame)].GlueSign, frame > 5 && frame <= 20);
    }
}

TEST_F(PlayScreenTest, ShareSaysWhereThePictureWentForAFewSeconds) {
    engine::Paths::SetTemporaryCacheFolder(_folder / "cache");
    // Four seconds of notice are 240 frames.
    const std::vector<Seen> seen = Play("0 click End\n60 click Share\n", 320, true);
    engine::Paths::SetTemporaryCacheFolder({});
    ASSERT_EQ(seen.size(), 320U);
    EXPECT_FALSE(seen[59].Notice);
    EXPECT_TRUE(seen[60].Notice);
    EXPECT_EQ(seen[60].NoticeText, "Picture saved to\n" + (_folder / "cache/test.png").string());
    EXPECT_TRUE(std::filesystem::exists(_folder / "cache/test.png"));
    EXPECT_TRUE(seen[290].Notice);
    EXPECT_FALSE(seen[310].Notice);
}

TEST_F(PlayScreenTest, ShareThatCannotSaveSaysWhy) {
    // Unrendered, there is no screen to capture.
    const std::vector<Seen> seen = Play("0 click End\n60 click Share\n", 62);
    ASSERT_EQ(seen.size(), 62U);
    EXPECT_TRUE(seen[61].Notice);
    EXPECT_EQ(seen[61].NoticeText.rfind("The picture could not be saved:\n", 0), 0U)
        << seen[61].NoticeText;
}

// A player who cannot tell the hues apart tells the buttons by their marks: four shapes, each in
// whichever ink stands out from its swatch, and the selected button ringed and pointed at.
TEST_F(PlayScreenTest, ColourButtonsShowDistinctMarksAndTheSelectionByShape) {
    const std::string shot = (_folder / "row.png").string();
    const std::vector<Seen> seen = Play("2 click Color2\n", 6, true, {"--screenshot", shot});
    ASSERT_EQ(seen.size(), 6U);
    const auto bytes = engine::ReadFileBytes(shot);
    ASSERT_TRUE(bytes) << bytes.Error().Message;
    const auto image = engine::DecodeImage(*bytes);
    ASSERT_TRUE(image) << image.Error().Message;
    const Seen& last = seen.back();
    ASSERT_GT(last.SwatchRadius, 20.0f);
    const auto pixel = [&image](glm::vec2 at) {
        return glm::vec3(image->At(static_cast<int>(at.x), static_cast<int>(at.y))) / 255.0f;
    };
    // Each swatch read as a grid over its middle: which cells are the mark's ink, not the swatch.
    std::set<std::vector<bool>> marks;
    for (size_t i = 0; i < last.Swatches.size(); ++i) {
        SCOPED_TRACE(i);
        const glm::vec2 centre = last.Swatches[i];
        const glm::vec3 swatch = pixel(centre + glm::vec2(last.SwatchRadius * 0.75f, 0.0f));
        std::vector<bool> cells;
        for (int y = -4; y <= 4; ++y) {
            for (int x = -4; x <= 4; ++x) {
                const glm::vec3 here = pixel(centre + glm::vec2(x, y) * 4.0f);
                cells.push_back(glm::distance(here, swatch) > 0.25f);
            }
        }
        EXPECT_GT(std::count(cells.begin(), cells.end(), true), 6) << "no mark on the swatch";
        marks.insert(cells);
        // The dark ring: just outside the selected swatch, and outside no other.
        int ringed = 0;
        for (int k = 0; k < 8; ++k) {
            const float angle = static_cast<float>(k) * 0.785398f;
            const glm::vec2 out =
                centre + glm::vec2(std::cos(angle), std::sin(angle)) * (last.SwatchRadius + 8.0f);
            ringed += glm::length(pixel(out)) < 0.6f ? 1 : 0;
        }
        EXPECT_EQ(ringed, i == 2 ? 8 : 0);
    }
    EXPECT_EQ(marks.size(), 4U) << "two buttons carry the same mark";
}

TEST(ColorButton, MarkInkStandsOutFromEveryShippedColour) {
    const auto stages = StageLoader::Load(SANDPAPER_SOURCE_DIR "/assets/stages");
    ASSERT_TRUE(stages) << stages.Error().Message;
    const auto luminance = [](glm::vec4 c) {
        const auto linear = [](float v) {
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
    };
    for (const DataAsset* stage : (*stages)->Stages) {
        for (const glm::vec4 colour : stage->Colors) {
            SCOPED_TRACE(stage->Name);
            const float a = luminance(colour);
            const float b = luminance(ColorButton::InkFor(colour));
            // Three to one: what a graphic needs to be made out against what lies behind it.
            EXPECT_GE((std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f), 3.0f);
        }
    }
}

engine::WavSound ReadWav(const std::filesystem::path& path) {
    const auto bytes = engine::ReadFileBytes(path);
    EXPECT_TRUE(bytes) << bytes.Error().Message;
    if (!bytes) {
        return {};
    }
    auto sound = engine::DecodeWav(*bytes, path.string());
    EXPECT_TRUE(sound) << sound.Error().Message;
    return sound ? *sound : engine::WavSound{};
}

bool IsSilent(const engine::WavSound& sound, size_t from = 0) {
    return std::all_of(sound.Samples.begin() + static_cast<std::ptrdiff_t>(from),
                       sound.Samples.end(), [](float s) { return s == 0.0f; });
}

// Glue off, and a stroke whose sand runs off at End: loud enough to hear whatever it is.
constexpr const char* POUR = "1 key space\n20 drag 90 300 450 300 40\n80 click End\n";

TEST_F(PlayScreenTest, MuteSilencesTheGameAndTheChoiceIsKept) {
    const std::vector<Seen> seen = Play(std::string("5 click Mute\n") + POUR, 160, false,
                                        {"--audio", (_folder / "a.wav").string()});
    ASSERT_EQ(seen.size(), 160U);
    EXPECT_FALSE(seen[4].Muted);
    EXPECT_EQ(seen[4].MuteIcon, GlyphShape::Speaker);
    EXPECT_TRUE(seen[5].Muted);
    EXPECT_EQ(seen[5].MuteIcon, GlyphShape::SpeakerMuted);
    EXPECT_TRUE(IsSilent(ReadWav(_folder / "a.wav")));
    EXPECT_EQ(engine::StoredPreferences().GetInt(MuteButton::PREFERENCE), 1);
}

TEST_F(PlayScreenTest, AGameStartsMutedWhenThePlayerLeftItSoAndUnmutesOnAClick) {
    engine::StoredPreferences().SetInt(MuteButton::PREFERENCE, 1);
    const auto report = _folder / "r.json";
    const std::vector<Seen> seen =
        Play(std::string(POUR) + "50 click Mute\n", 160, false,
             {"--audio", (_folder / "a.wav").string(), "--report", report.string()});
    ASSERT_EQ(seen.size(), 160U);
    EXPECT_TRUE(seen[0].Muted);
    EXPECT_EQ(seen[0].MuteIcon, GlyphShape::SpeakerMuted);
    EXPECT_FALSE(seen[50].Muted);
    const engine::WavSound sound = ReadWav(_folder / "a.wav");
    const size_t atClick = 50 * static_cast<size_t>(sound.SampleRate) / 60;
    EXPECT_TRUE(std::all_of(sound.Samples.begin(),
                            sound.Samples.begin() + static_cast<std::ptrdiff_t>(atClick),
                            [](float s) { return s == 0.0f; }));
    EXPECT_FALSE(IsSilent(sound, atClick));
    EXPECT_EQ(engine::StoredPreferences().GetInt(MuteButton::PREFERENCE), 0);
    EXPECT_FALSE(
        nlohmann::json::parse(*engine::ReadFileText(report))["sound"]["muted"].get<bool>());
}

} // namespace
