// The ring under the finger, as the game shows it headless: where it is, how it shows and fades,
// looked at after every frame, and what the frame of the touch itself draws.
#include "game/interaction/PourRing.h"

#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"
#include "game/interaction/TouchArea.h"
#include "game/state/DataInstance.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestFolder.h"
#include "tests/app/ScriptedRun.h"

using namespace game;

namespace {

using testing_support::TestFolder;

constexpr int SELECTED = 3;

// The ring and the store after one frame.
struct Seen {
    bool Shown = false;
    float Alpha = 0.0f;
    glm::vec3 At{0.0f};        // the ring's centre, world
    glm::vec3 PourPoint{0.0f}; // the store's, world
    bool Emit = false;
    glm::vec4 Colour{0.0f};
    glm::vec4 Selected{0.0f}; // the stage's colour at the selected index
    glm::vec2 Pixel{0.0f};    // the ring's centre on the screen, window pixels from the top-left
    float BandPixels = 0.0f;  // how far from the centre its band lies on the screen, to the right
};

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

Seen Look() {
    Seen seen;
    const engine::SceneObject* object = FindObject("PourRing");
    const engine::SceneObject* shape = FindObject("PourRingShape");
    const auto* data = engine::SceneRegistry::Get().FindFirstObjectOfType<DataInstance>();
    if (object == nullptr || shape == nullptr || data == nullptr) {
        ADD_FAILURE() << "the main scene has no ring or no store";
        return seen;
    }
    const PourRing& ring = *object->GetComponent<PourRing>();
    seen.Shown = shape->IsActive();
    seen.Alpha = ring.GetAlpha();
    seen.At = shape->GetComponent<engine::SceneTransform>()->GetPosition();
    seen.PourPoint = data->EmmitPoint;
    seen.Emit = data->Emit;
    seen.Colour = ring.Material->Color;
    seen.Selected = data->Data().Colors[SELECTED];
    if (const engine::Camera* camera = engine::Camera::GetMain()) {
        const float height = static_cast<float>(engine::Screen::GetSize().y);
        const glm::vec3 centre = camera->WorldToScreenPoint(seen.At);
        const glm::vec3 band = camera->WorldToScreenPoint(seen.At + glm::vec3(-0.23f, 0.0f, 0.0f));
        seen.Pixel = {centre.x, height - centre.y};
        seen.BandPixels = band.x - centre.x;
    }
    return seen;
}

class PourRingTest : public testing::Test {
protected:
    std::vector<Seen> Play(const std::string& script, int frames, bool rendered) {
        std::vector<std::string> arguments =
            testing_support::ScriptedRun(_folder.Path(), script, frames, 2);
        if (rendered) {
            arguments.insert(arguments.end(), {"--screenshot", (_folder / "shot.png").string()});
        } else {
            arguments.push_back("--no-render");
        }
        std::vector<Seen> seen;
        std::ostringstream out;
        std::ostringstream err;
        const int code =
            app::RunProgram(arguments, out, err, [&seen](int) { seen.push_back(Look()); });
        EXPECT_EQ(code, 0) << err.str();
        return seen;
    }

    engine::Image Screenshot() const {
        const auto bytes = engine::ReadFileBytes(_folder / "shot.png");
        EXPECT_TRUE(bytes) << bytes.Error().Message;
        if (!bytes) {
            return {};
        }
        auto image = engine::DecodeImage(*bytes);
        EXPECT_TRUE(image) << image.Error().Message;
        return image ? *image : engine::Image{};
    }

    TestFolder _folder;
};

// The screenshot is of the last frame: the very frame the finger went down in.
TEST_F(PourRingTest, ShowsInTheSelectedColourUnderTheFingerInTheFrameOfTheTouch) {
    const std::vector<Seen> seen =
        Play("3 click Color" + std::to_string(SELECTED) + "\n10 down 270 500\n", 11, true);
    ASSERT_EQ(seen.size(), 11U);
    EXPECT_FALSE(seen[9].Shown);
    const Seen& touch = seen[10];
    ASSERT_TRUE(touch.Shown);
    EXPECT_EQ(touch.Alpha, 1.0f);
    EXPECT_NEAR(glm::distance(touch.At, touch.PourPoint - TouchArea::POUR_HEIGHT), PourRing::LIFT,
                1e-4f);
    EXPECT_EQ(glm::vec3(touch.Colour), glm::vec3(touch.Selected));
    EXPECT_NEAR(touch.Pixel.x, 270.0f, 1.0f);
    EXPECT_NEAR(touch.Pixel.y, 500.0f, 1.0f);

    // Around its band the board takes the sand's colour; far outside it, it is the paper.
    const engine::Image shot = Screenshot();
    ASSERT_FALSE(shot.IsEmpty());
    const auto pixel = [&shot](glm::vec2 at) {
        return glm::vec3(shot.At(static_cast<int>(std::lround(at.x)),
                                 static_cast<int>(std::lround(at.y))))
               / 255.0f;
    };
    const glm::vec3 sand(touch.Selected);
    const glm::vec3 paper = pixel(touch.Pixel + glm::vec2(3.0f * touch.BandPixels, 0.0f));
    ASSERT_GT(touch.BandPixels, 8.0f);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const float angle = static_cast<float>(k) * 0.785398f;
        const glm::vec3 band =
            pixel(touch.Pixel + glm::vec2(std::cos(angle), std::sin(angle)) * touch.BandPixels);
        EXPECT_LT(glm::distance(band, sand), 0.5f * glm::distance(paper, sand));
    }
}

TEST_F(PourRingTest, FollowsTheFingerAndFadesOnceItLifts) {
    const std::vector<Seen> seen = Play("10 down 200 400\n20 move 300 450\n30 up\n", 60, false);
    ASSERT_EQ(seen.size(), 60U);
    for (int frame = 10; frame < 30; ++frame) {
        SCOPED_TRACE(frame);
        const Seen& now = seen[static_cast<size_t>(frame)];
        EXPECT_TRUE(now.Shown);
        EXPECT_EQ(now.Alpha, 1.0f);
        EXPECT_NEAR(glm::distance(now.At, now.PourPoint - TouchArea::POUR_HEIGHT), PourRing::LIFT,
                    1e-4f);
    }
    EXPECT_GT(glm::distance(seen[19].At, seen[20].At), 0.3f); // it went with the finger at once
    // Lifted: it fades over its time, frame by frame, then is gone; the pour point stays.
    const int fadeFrames = static_cast<int>(std::ceil(PourRing::FADE_SECONDS * 60.0f));
    for (int frame = 30; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        const Seen& now = seen[static_cast<size_t>(frame)];
        EXPECT_FALSE(now.Emit);
        EXPECT_EQ(now.At, seen[29].At);
        if (frame < 30 + fadeFrames - 1) {
            EXPECT_TRUE(now.Shown);
            EXPECT_LT(now.Alpha, seen[static_cast<size_t>(frame - 1)].Alpha);
        }
        if (frame >= 30 + fadeFrames) {
            EXPECT_FALSE(now.Shown);
        }
    }
}

// A press that misses the board pours nothing, so nothing answers it there.
TEST_F(PourRingTest, StaysHiddenForAPressOffTheBoard) {
    const std::vector<Seen> seen = Play("10 down 5 5\n20 up\n", 25, false);
    ASSERT_EQ(seen.size(), 25U);
    for (const Seen& now : seen) {
        EXPECT_FALSE(now.Shown);
    }
}

} // namespace
