// The play screen as the game runs it headless, looked at after every frame: what it shows the
// player besides the board.
#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/core/Paths.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/UiText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/TestFolder.h"

namespace {

using testing_support::TestFolder;

// What the screen showed after one frame.
struct Seen {
    bool GlueSign = false;
    bool Notice = false;
    std::string NoticeText;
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

class PlayScreenTest : public testing::Test {
protected:
    // Plays the script for the frames, the screen rendered offscreen when asked, and returns what
    // was shown after each frame.
    std::vector<Seen> Play(const std::string& script, int frames, bool rendered = false) {
        EXPECT_TRUE(engine::WriteFile(_folder / "play.txt", script));
        std::vector<std::string> arguments{"--headless",
                                           "--assets",
                                           SANDPAPER_SOURCE_DIR "/assets",
                                           "--frames",
                                           std::to_string(frames),
                                           "--threads",
                                           "2",
                                           "--input",
                                           (_folder / "play.txt").string()};
        if (!rendered) {
            arguments.push_back("--no-render");
        }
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
            seen.push_back(now);
        });
        EXPECT_EQ(code, 0) << err.str();
        return seen;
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

} // namespace
