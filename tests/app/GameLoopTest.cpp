#include "app/GameLoop.h"

#include <gtest/gtest.h>

namespace {

// A window with no report to write keeps no frame timings, yet frames keep their numbers.
TEST(GameLoop, KeepsFrameTimingsOnlyWhileAsked) {
    app::GameLoop loop;
    loop.KeepSamples(false);
    for (int frame = 0; frame < 3; ++frame) {
        loop.RunFrame({}, 1.0f / 60.0f);
    }
    EXPECT_TRUE(loop.GetSamples().empty());
    loop.KeepSamples(true);
    loop.RunFrame({}, 1.0f / 60.0f);
    ASSERT_EQ(loop.GetSamples().size(), 1u);
    EXPECT_EQ(loop.GetSamples().front().Frame, 3);
}

} // namespace
