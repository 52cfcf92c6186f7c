/*
 * Loads the jobs scene once and checks, by log category, the exact lines this writes. Records
 * collect in a capture sink made before the load, and LinesOf then picks out one category's
 * messages.
 */
#include "engine/core/Log.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "game/testscenes/JobsScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace game;

namespace {

std::vector<std::string> LinesOf(const engine::CaptureSink& capture, std::string_view category) {
    std::vector<std::string> lines;
    for (const engine::LogRecord& record : capture.GetRecords()) {
        if (record.Category == category) {
            lines.push_back(record.Message);
        }
    }
    return lines;
}

TEST(JobsScene, ExperimentsLogWhatTheirValuesShare) {
    // The sink must exist before Load: no frame is run afterwards, so the lines compared below
    // have to be there once loading returns.
    const engine::CaptureSink capture;
    const engine::ProcessStateGuard restore;
    engine::SceneRegistry::Get().Register(JOBS_SCENE, BuildJobsScene);
    ASSERT_TRUE(engine::SceneRegistry::Get().Load(JOBS_SCENE));

    EXPECT_EQ(LinesOf(capture, "CreateJob"), std::vector<std::string>{"resultArray[0] = 6"});
    // Order counts as well as content. In the triples the three values agree, under Struct the
    // copy differs from its original (234 against 1), and under Struct Array the two match again.
    const std::vector<std::string> expected = {
        "Original:234",  "Copy:234",         "NativeJob:234",    "Original:345",
        "Copy:345",      "NativeJob:345",    "Original:345",     "Copy:345",
        "NativeJob:345", "Original:234",     "Copy:234",         "PrimitiveJob:234",
        "Original:345",  "Copy:345",         "PrimitiveJob:345", "Original:345",
        "Copy:345",      "PrimitiveJob:345", "Struct",           "Original:234",
        "Copy:1",        "Original:345",     "Copy:234",         "Original:234",
        "Copy:1",        "Struct Array",     "Original:234",     "Copy:234",
        "Original:345",  "Copy:345",         "Original:345",     "Copy:345",
    };
    EXPECT_EQ(LinesOf(capture, "TestStruct"), expected);
}

} // namespace
