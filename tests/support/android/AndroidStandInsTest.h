#pragma once

#include "engine/android/AndroidStandIns.h"
#include "engine/android/JavaBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

/// Fixture of tests that talk to the desktop stand-ins for the Android classes: starts the Java
/// bridge (a test fails with the bridge's own reason when it is unavailable), gives each test a
/// fresh phone, and checks at the end that the test released every Java handle it made.
class AndroidStandInsTest : public testing::Test {
protected:
    void SetUp() override {
        const engine::Result<void> started = engine::JavaBridge::Start();
        ASSERT_TRUE(started) << started.Error().Message;
        const engine::Result<void> reset = engine::AndroidStandIns::Reset();
        ASSERT_TRUE(reset) << reset.Error().Message;
        _liveAtStart = engine::JavaBridge::CountLiveHandles();
    }

    void TearDown() override {
        EXPECT_EQ(engine::JavaBridge::CountLiveHandles(), _liveAtStart)
            << "the test left Java handles unreleased";
    }

    /// What the stand-ins were asked since the last take, one call per line.
    static std::vector<std::string> TakeRecord() {
        engine::Result<std::vector<std::string>> record = engine::AndroidStandIns::TakeRecord();
        EXPECT_TRUE(record) << record.Error().Message;
        return record ? *record : std::vector<std::string>{};
    }

private:
    int _liveAtStart = 0;
};

} // namespace testing_support
