/*
 * Logs through the global functions and reads the records back from a CaptureSink, which collects
 * from its construction until its destruction.
 */
#include "engine/core/Log.h"

#include <gtest/gtest.h>

namespace {

TEST(Log, CaptureSinkSeesRecordsOnlyWhileAttached) {
    {
        const engine::CaptureSink capture;
        engine::LogError("Stages", "{} is broken", "heart.json");
        engine::LogInfo("App", "started");
        ASSERT_EQ(capture.GetRecords().size(), 2U);
        EXPECT_EQ(capture.GetRecords()[0].Category, "Stages");
        EXPECT_EQ(capture.Count(engine::LogLevel::Error, "heart.json is broken"), 1);
        EXPECT_EQ(capture.Count(engine::LogLevel::Error, "started"), 0);
    }
    const engine::CaptureSink later;
    engine::LogInfo("App", "again");
    // One record: nothing logged during the first sink's life is carried over.
    EXPECT_EQ(later.GetRecords().size(), 1U);
}

} // namespace
