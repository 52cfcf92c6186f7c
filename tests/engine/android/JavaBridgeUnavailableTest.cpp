#include "engine/android/AndroidStandIns.h"
#include "engine/android/JavaBridge.h"
#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"
#include "engine/android/PlayerHost.h"

#include <gtest/gtest.h>

namespace {

// The first start decides for the process: this binary's first one points at a VM library that
// does not exist, which is what a machine without a JDK looks like.
class MissingVm : public testing::Environment {
public:
    void SetUp() override {
        engine::JavaBridgeSettings settings;
        settings.VmLibrary = "/nonexistent/jdk/lib/server/libjvm.so";
        (void)engine::JavaBridge::Start(settings);
    }
};

const testing::Environment* const MISSING_VM =
    testing::AddGlobalTestEnvironment(new MissingVm); // gtest owns it

TEST(JavaBridgeWithoutAVm, SaysWhyAndHowToFixIt) {
    const engine::Result<void> started = engine::JavaBridge::Start();
    ASSERT_FALSE(started);
    const std::string& message = started.Error().Message;
    EXPECT_EQ(message.rfind("Java bridge unavailable: ", 0), 0U) << message;
    // Names what is missing (the VM library tried, or the JDK at configure time) and the fix.
    EXPECT_TRUE(message.find("/nonexistent/jdk/lib/server/libjvm.so") != std::string::npos
                || message.find("found no JDK when it was configured") != std::string::npos)
        << message;
    EXPECT_NE(message.find("default-jdk-headless"), std::string::npos) << message;
    EXPECT_FALSE(engine::JavaBridge::IsAvailable());
}

TEST(JavaBridgeWithoutAVm, EveryEntryPointFailsWithTheSameReason) {
    const std::string reason = engine::JavaBridge::Start().Error().Message;
    const engine::Result<engine::JavaClass> found = engine::JavaClass::Find("android.os.Build");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.Error().Message, reason);
    const engine::Result<engine::JavaObject> made = engine::JavaObject::New("java.lang.Object");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.Error().Message, reason);
    const engine::Result<void> vibrated = engine::PlayerHost::VibrateDefault();
    ASSERT_FALSE(vibrated);
    EXPECT_EQ(vibrated.Error().Message, reason);
    EXPECT_FALSE(engine::AndroidStandIns::Reset());
    EXPECT_EQ(engine::JavaBridge::CountLiveHandles(), 0);
}

} // namespace
