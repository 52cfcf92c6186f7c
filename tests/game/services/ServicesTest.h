#pragma once

#include "engine/core/Log.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/Asset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sdk/SdkTest.h"

namespace testing_support {

/// Fixture of the start-up and ad tests: fresh SDK stand-ins (see SdkTest) and no loaded
/// assets, so that AdManager::Instance() makes a new manager.
class ServicesTest : public SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        engine::ProcessStateGuard::Reset();
    }

    // The assets (the ad manager among them) go while the SDK stand-ins are still there.
    void TearDown() override {
        engine::ProcessStateGuard::Reset();
        SdkTest::TearDown();
    }

    /// The captured lines as "<level> <category>: <message>", and clears them.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> lines;
        for (const engine::LogRecord& record : _log.GetRecords()) {
            lines.push_back(std::string(engine::ToString(record.Level)) + " " + record.Category
                            + ": " + record.Message);
        }
        _log.Clear();
        return lines;
    }

private:
    engine::CaptureSink _log;
};

} // namespace testing_support
