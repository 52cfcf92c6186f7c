// The finished picture as the player sees it: rendered headless, as the screenshot shows it.
#include "app/Program.h"
#include "engine/core/Files.h"
#include "engine/render/Image.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/TestFolder.h"
#include "tests/app/ScriptedRun.h"

namespace {

using testing_support::TestFolder;

// The mean colour of a stretch of paper that lies mid-screen both flat in play and upright once the
// stage has ended, clear of the controls.
glm::vec3 PaperColour(const engine::Image& screen) {
    glm::vec3 sum(0.0f);
    int count = 0;
    for (int y = 300; y < 600; y += 3) {
        for (int x = 170; x < 370; x += 3) {
            sum += glm::vec3(glm::vec4(screen.At(x, y)));
            ++count;
        }
    }
    return sum / static_cast<float>(count);
}

engine::Image Screenshot(const TestFolder& folder, const std::string& script, int frames) {
    std::ostringstream out;
    std::ostringstream err;
    const auto picture = folder / "screen.png";
    std::vector<std::string> arguments =
        testing_support::ScriptedRun(folder.Path(), script, frames, 2);
    arguments.insert(arguments.end(), {"--screenshot", picture.string()});
    const int code = app::RunProgram(arguments, out, err);
    EXPECT_EQ(code, 0) << err.str();
    const auto bytes = engine::ReadFileBytes(picture);
    EXPECT_TRUE(bytes) << bytes.Error().Message;
    auto image = engine::DecodeImage(*bytes);
    EXPECT_TRUE(image) << image.Error().Message;
    return image ? *image : engine::Image{};
}

TEST(FinishedPicture, PaperIsAtLeastAsBrightAsOnTheBoardInPlay) {
    const TestFolder folder;
    const glm::vec3 flat = PaperColour(Screenshot(folder, "", 3));
    // End at once; a second and a half later the paper stands upright and the camera before it.
    const glm::vec3 upright = PaperColour(Screenshot(folder, "0 click End\n", 90));
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_GT(flat[channel], 150.0f); // paper, not the board or the background
        EXPECT_GE(upright[channel], flat[channel] - 1.0f);
    }
}

} // namespace
