/*
 * Checks vibration in a process whose Java VM library cannot be loaded: every pulse returns the
 * set-up error, yet only one warning is logged. The environment makes the bridge fail before the
 * test runs, and the test's own Start call reports the reason that the expected messages are built
 * from.
 */
#include "engine/android/JavaBridge.h"
#include "engine/core/Log.h"
#include "velmora/platform/VibratePlatform.h"

#include <gtest/gtest.h>

namespace {

using velmora::VibratePlatform;

// This process's bridge cannot start, as on a machine without a JDK.
class NoJavaVm : public testing::Environment {
public:
    void SetUp() override {
        engine::JavaBridgeSettings settings;
        settings.VmLibrary = "/nonexistent/libjvm.so";
        (void)engine::JavaBridge::Start(settings);
    }
};

const testing::Environment* const NO_VM = testing::AddGlobalTestEnvironment(new NoJavaVm);

TEST(VibrationWithoutJava, FailsEveryCallButSaysSoOnce) {
    const engine::CaptureSink log;
    const std::string reason = engine::JavaBridge::Start().Error().Message;
    // Zero would ask for the default vibration, which must fail at set-up too; the second 255
    // shows that the error is still returned after the warning.
    for (const int32_t amplitude : {255, 0, 255}) {
        SCOPED_TRACE(amplitude);
        VibratePlatform::Amplitude_Android = amplitude;
        const velmora::Result<void> played = VibratePlatform::PlayOneShot();
        ASSERT_FALSE(played);
        EXPECT_EQ(played.Error().Message, "vibration set-up: " + reason);
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Warning,
                        "vibration is unavailable: vibration set-up: " + reason),
              1);
    EXPECT_EQ(log.GetRecords().size(), 1U);
    EXPECT_EQ(engine::JavaBridge::CountLiveHandles(), 0);
}

} // namespace
