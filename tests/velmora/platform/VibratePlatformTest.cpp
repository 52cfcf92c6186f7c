#include "velmora/platform/VibratePlatform.h"

#include "engine/android/AndroidStandIns.h"
#include "engine/android/JavaBridge.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/android/AndroidStandInsTest.h"

namespace {

using velmora::VibratePlatform;

// The set-up runs once per process, at the first PlayOneShot: run it here, on a phone of API
// level 29, and keep what it asked for the test that checks it.
class PhoneOfLevel29 : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(engine::JavaBridge::Start());
        ASSERT_TRUE(engine::AndroidStandIns::Reset());
        // The level has to be set before the first pulse, because the set-up reads it then and
        // android_version keeps it.
        ASSERT_TRUE(engine::AndroidStandIns::SetSdkLevel(29));
        FirstResult = VibratePlatform::PlayOneShot();
        // Taking the record also empties it, so the set-up's calls do not turn up in what a later
        // test reads.
        engine::Result<std::vector<std::string>> record = engine::AndroidStandIns::TakeRecord();
        ASSERT_TRUE(record);
        FirstRecord = *record;
    }

    static inline velmora::Result<void> FirstResult;
    static inline std::vector<std::string> FirstRecord;
};

// Registered while globals are initialised, hence before gtest starts running tests.
const testing::Environment* const PHONE =
    testing::AddGlobalTestEnvironment(new PhoneOfLevel29); // gtest owns it

// Each test may change the public fields; they go back for the next one.
class Vibration : public testing_support::AndroidStandInsTest {
protected:
    void TearDown() override {
        VibratePlatform::android_version = _level;
        VibratePlatform::DurationMilliSecond_Android = _duration;
        VibratePlatform::Amplitude_Android = _amplitude;
        AndroidStandInsTest::TearDown();
    }

    // gtest builds a new fixture object for each test, so log counts start from zero every time.
    engine::CaptureSink _log;

private:
    // These initialisers run when the fixture is built, before the test body can change the
    // fields.
    int32_t _level = VibratePlatform::android_version;
    int64_t _duration = VibratePlatform::DurationMilliSecond_Android;
    int32_t _amplitude = VibratePlatform::Amplitude_Android;
};

TEST_F(Vibration, SetUpRanOnceAtTheFirstPulseAndKeepsItsHandles) {
    ASSERT_TRUE(PhoneOfLevel29::FirstResult) << PhoneOfLevel29::FirstResult.Error().Message;
    const std::vector<std::string> firstPulse = {R"(Activity.getSystemService("vibrator"))",
                                                 "VibrationEffect.createOneShot(10L, 255)",
                                                 "Vibrator.vibrate(OneShot(10ms, amplitude 255))"};
    EXPECT_EQ(PhoneOfLevel29::FirstRecord, firstPulse);
    EXPECT_EQ(VibratePlatform::android_version, 29);

    // The set-up's own handles stay alive, so the check compares with this baseline and not with
    // zero.
    const int handles = engine::JavaBridge::CountLiveHandles();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(VibratePlatform::PlayOneShot());
    }
    const std::vector<std::string> record = TakeRecord();
    // Three pulses make two calls each, createOneShot and vibrate; a repeated service lookup would
    // add more.
    EXPECT_EQ(record.size(), 6U);
    for (const std::string& line : record) {
        EXPECT_EQ(line.find("getSystemService"), std::string::npos) << line;
    }
    EXPECT_EQ(engine::JavaBridge::CountLiveHandles(), handles); // effects are released
}

struct Level {
    const char* Name;
    int32_t ApiLevel;
    std::vector<std::string> Calls;
};

// gtest finds this overload by argument-dependent lookup and prints the row's name instead of its
// raw bytes.
void PrintTo(const Level& c, std::ostream* out) {
    *out << c.Name;
}

// Levels 26 and 25 sit on either side of the switch: VibrationEffect exists from API 26, and below
// it the duration goes straight to the vibrator.
const Level LEVELS[] = {
    {"Api33",
     33,
     {"VibrationEffect.createOneShot(10L, 255)", "Vibrator.vibrate(OneShot(10ms, amplitude 255))"}},
    {"Api26",
     26,
     {"VibrationEffect.createOneShot(10L, 255)", "Vibrator.vibrate(OneShot(10ms, amplitude 255))"}},
    {"Api25", 25, {"Vibrator.vibrate(10L)"}},
    {"Api23", 23, {"Vibrator.vibrate(10L)"}},
};

class VibrationByApiLevel : public Vibration, public testing::WithParamInterface<Level> {};

TEST_P(VibrationByApiLevel, CallsTheVibratorAsThatLevelNeeds) {
    const Level& c = GetParam();
    // Overwriting the field is enough to change the branch, since the set-up does not run again to
    // read the level.
    VibratePlatform::android_version = c.ApiLevel;
    ASSERT_TRUE(VibratePlatform::PlayOneShot());
    EXPECT_EQ(TakeRecord(), c.Calls);
    EXPECT_EQ(_log.Count(engine::LogLevel::Info, "AndroidVersion:" + std::to_string(c.ApiLevel)),
              1);
}

// The name becomes the end of the test's name, as in CallsTheVibratorAsThatLevelNeeds/Api33, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, VibrationByApiLevel, testing::ValuesIn(LEVELS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(Vibration, AmplitudeOfZeroOrLessGivesTheDefaultVibrationSilently) {
    for (const int32_t amplitude : {0, -1}) {
        SCOPED_TRACE(amplitude);
        VibratePlatform::Amplitude_Android = amplitude;
        ASSERT_TRUE(VibratePlatform::PlayOneShot());
        EXPECT_EQ(TakeRecord(), std::vector<std::string>{"PlayerHost.vibrateDefault()"});
    }
    // This path ends before the level is logged, whatever android_version holds.
    EXPECT_EQ(_log.Count(engine::LogLevel::Info, "AndroidVersion:"), 0);
}

TEST_F(Vibration, ChangedDurationAndAmplitudeApplyToTheNextPulse) {
    VibratePlatform::DurationMilliSecond_Android = 25;
    VibratePlatform::Amplitude_Android = 128;
    VibratePlatform::android_version = 30;
    ASSERT_TRUE(VibratePlatform::PlayOneShot());
    // Below API 26 only the duration can be passed on, so the 128 is missing from the last
    // expected call.
    VibratePlatform::android_version = 24;
    ASSERT_TRUE(VibratePlatform::PlayOneShot());
    const std::vector<std::string> expected = {"VibrationEffect.createOneShot(25L, 128)",
                                               "Vibrator.vibrate(OneShot(25ms, amplitude 128))",
                                               "Vibrator.vibrate(25L)"};
    EXPECT_EQ(TakeRecord(), expected);
}

TEST_F(Vibration, JavaExceptionsReachTheCaller) {
    VibratePlatform::android_version = 26;
    // The failure is used up by one call; the last pulse of this test reaches the same method and
    // succeeds.
    ASSERT_TRUE(engine::AndroidStandIns::FailNext("Vibrator.vibrate", "java.lang.SecurityException",
                                                  "Requires VIBRATE permission"));
    const velmora::Result<void> denied = VibratePlatform::PlayOneShot();
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.Error().Message, "android.os.Vibrator.vibrate threw "
                                      "java.lang.SecurityException: Requires VIBRATE permission");

    // The value is passed on unclamped, so createOneShot throws and vibrate is not reached.
    VibratePlatform::Amplitude_Android = 300; // beyond what the effect accepts
    const velmora::Result<void> refused = VibratePlatform::PlayOneShot();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Message,
              "android.os.VibrationEffect.createOneShot threw java.lang.IllegalArgumentException: "
              "amplitude must be DEFAULT_AMPLITUDE or in [1, 255], got 300");
    // The next pulse works again: a failure after set-up does not break the class.
    VibratePlatform::Amplitude_Android = 255;
    EXPECT_TRUE(VibratePlatform::PlayOneShot());
}

} // namespace
