#pragma once

#include "engine/sdk/AnalyticsSdk.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SocialSdk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support {

/// Fixture of tests that start the stand-in SDKs: both begin never initialised with nothing
/// pending, SANDPAPER_SDK_FAIL is set as the test asks, and everything is put back afterwards.
class SdkTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("SANDPAPER_SDK_FAIL")) {
            _oldFailures = old;
        }
        ResetSdks();
    }

    void TearDown() override {
        ResetSdks();
        if (_oldFailures) {
            setenv("SANDPAPER_SDK_FAIL", _oldFailures->c_str(), 1);
        } else {
            unsetenv("SANDPAPER_SDK_FAIL");
        }
    }

    /// SANDPAPER_SDK_FAIL for the rest of the test; empty unsets it.
    static void FailSdks(const std::string& list) {
        if (list.empty()) {
            unsetenv("SANDPAPER_SDK_FAIL");
        } else {
            setenv("SANDPAPER_SDK_FAIL", list.c_str(), 1);
        }
    }

private:
    static void ResetSdks() {
        engine::SocialSdk::Reset();
        engine::AnalyticsSdk::Reset();
        engine::SdkCallbacks::DeliverPending(); // drops what the resets orphaned
    }

    std::optional<std::string> _oldFailures;
};

} // namespace testing_support
