#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/support/android/AndroidStandInsTest.h"

namespace {

using engine::JavaClass;
using engine::JavaObject;
using engine::Result;

// Unwraps a result the test cannot go on without.
template <class T>
T Need(Result<T> result) {
    // A failure is reported but does not end the test: the caller goes on with a default T, which
    // for a handle is Java null, and calls on that fail in turn.
    if (!result) {
        ADD_FAILURE() << result.Error().Message;
        return T();
    }
    return std::move(*result);
}

bool StartsWith(const std::string& text, std::string_view start) {
    // Searching backwards from position 0 can match only at index 0, so a long text is not
    // scanned.
    return text.rfind(start, 0) == 0;
}

// Fixture of the single tests; the table-driven ones have their own classes because they also
// carry a parameter type.
class JavaCall : public testing_support::AndroidStandInsTest {};

// One overload choice. Either Recorded or Error is set and the other is null; a non-null Recorded
// tells the test that the call must succeed.
struct PutExtraCase {
    const char* Name;
    // Calls putExtra on the intent; uri is an android.net.Uri to pass.
    std::function<Result<JavaObject>(const JavaObject& intent, const JavaObject& uri)> Call;
    const char* Recorded; // the stand-in's record of the chosen overload, or null on failure
    const char* Error;    // how the error message starts, when it fails
};

// gtest finds this through argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const PutExtraCase& c, std::ostream* out) {
    *out << c.Name;
}

// Intent.putExtra has String, CharSequence, Parcelable, Parcelable[] and int overloads, as on a
// phone: the bridge must choose as Java would.
const PutExtraCase PUT_EXTRA[] = {
    {"TextTakesTheStringOverload",
     [](const JavaObject& intent, const JavaObject&) {
         // A String is also a CharSequence, so two overloads fit and the more specific one has to
         // win.
         return intent.CallObject("putExtra", {"k", "v"});
     },
     R"(Intent.putExtra(String,String)("k", "v"))", nullptr},
    {"UriTakesTheParcelableOverload",
     [](const JavaObject& intent, const JavaObject& uri) {
         // In C++ this is just a JavaObject, so the choice has to rest on the Java class of the
         // object behind the handle.
         return intent.CallObject("putExtra", {"k", uri});
     },
     R"(Intent.putExtra(String,Parcelable)("k", Uri(file:///cache/test.png)))", nullptr},
    {"Int32TakesTheIntOverload",
     [](const JavaObject& intent, const JavaObject&) {
         // An int cannot become a reference type here without boxing, and a boxed Integer is none
         // of the reference types on offer.
         return intent.CallObject("putExtra", {"k", int32_t{7}});
     },
     R"(Intent.putExtra(String,int)("k", 7))", nullptr},
    {"NullFitsSeveralOverloads",
     [](const JavaObject& intent, const JavaObject&) {
         // Null suits every overload that takes a reference. String and Parcelable are unrelated
         // types, so none of the candidates is the most specific and the call is ambiguous.
         return intent.CallObject("putExtra", {"k", nullptr});
     },
     nullptr, "android.content.Intent.putExtra: (String, null) fits more than one overload: "},
    {"NullTextIsJavaNullNotEmpty",
     [](const JavaObject& intent, const JavaObject&) {
         const char* noText = nullptr;
         // Were the null pointer turned into an empty string, the String overload would fit and
         // this call would succeed.
         return intent.CallObject("putExtra", {"k", noText});
     },
     nullptr, "android.content.Intent.putExtra: (String, null) fits more than one overload: "},
    {"LongFitsNoOverload",
     [](const JavaObject& intent, const JavaObject&) {
         // Java widens int to long but does not narrow long to int, so it does not help that 7
         // would fit.
         return intent.CallObject("putExtra", {"k", int64_t{7}});
     },
     nullptr,
     "android.content.Intent.putExtra: no public method putExtra takes (String, long); there "
     "are: "},
    {"TooFewArguments",
     [](const JavaObject& intent, const JavaObject&) {
         return intent.CallObject("putExtra", {"k"});
     },
     nullptr, "android.content.Intent.putExtra: no public method putExtra takes (String)"},
    {"StaticMethodCalledOnTheObject",
     [](const JavaObject& intent, const JavaObject&) {
         // createChooser exists but is static, and CallObject does not find it; CallStaticObject
         // on the same kind of handle does, as a later test shows.
         return intent.CallObject("createChooser", {intent, ""});
     },
     nullptr,
     "android.content.Intent.createChooser: no public method createChooser takes "
     "(android.content.Intent, String)"},
};

class JavaOverloads : public testing_support::AndroidStandInsTest,
                      public testing::WithParamInterface<PutExtraCase> {};

// The intent and the Uri are made here rather than in the cases, so that what is recorded after
// c.Call comes from the call under test.
TEST_P(JavaOverloads, ChooseAsJavaDoes) {
    const PutExtraCase& c = GetParam();
    JavaObject intent = Need(JavaObject::New("android.content.Intent"));
    const JavaClass uriClass = Need(JavaClass::Find("android.net.Uri"));
    const JavaObject uri = Need(uriClass.CallStaticObject("parse", {"file:///cache/test.png"}));
    // Drops what the setup recorded; the comparison below allows exactly one entry.
    TakeRecord();

    const Result<JavaObject> returned = c.Call(intent, uri);
    if (c.Recorded != nullptr) {
        ASSERT_TRUE(returned) << returned.Error().Message;
        // The recorded signature shows which overload ran, which the returned object could not
        // tell.
        EXPECT_EQ(TakeRecord(), std::vector<std::string>{c.Recorded});
    } else {
        ASSERT_FALSE(returned);
        // Just the start is compared, because some messages go on to list the candidate overloads.
        EXPECT_TRUE(StartsWith(returned.Error().Message, c.Error)) << returned.Error().Message;
        EXPECT_TRUE(TakeRecord().empty()) << "a failed lookup must not call anything";
    }
}

// The last argument names each test after its case, so the names must be unique in the table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, JavaOverloads, testing::ValuesIn(PUT_EXTRA),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(JavaCall, TheStartedIntentCanBeReadBackAsAPhoneWouldHaveIt) {
    const JavaClass host = Need(JavaClass::Find("com.velmora.player.PlayerHost"));
    const JavaObject activity = Need(host.GetStaticObject("runningActivity"));
    // With nothing started yet the lookup succeeds and holds Java null, which is not the same as
    // an error.
    EXPECT_TRUE(Need(engine::AndroidStandIns::LastStartedIntent()).IsNull());
    const JavaObject intent = Need(JavaObject::New("android.content.Intent"));
    ASSERT_TRUE(intent.CallVoid("putExtra", {"android.intent.extra.TEXT", "Text\thttps://x"}));
    ASSERT_TRUE(activity.CallVoid("startActivity", {intent}));

    const JavaObject started = Need(engine::AndroidStandIns::LastStartedIntent());
    EXPECT_EQ(Need(started.CallString("getStringExtra", {"android.intent.extra.TEXT"})),
              "Text\thttps://x"); // the TAB itself, not the record's escape
    // In this raw literal \t is a backslash and a letter: the record escapes the TAB that the
    // string read back above still contains. back() picks the last entry, as earlier calls may
    // have left their own.
    EXPECT_EQ(TakeRecord().back(), R"(Activity.startActivity(Intent{action=null, type=null, )"
                                   R"(extras={android.intent.extra.TEXT="Text\thttps://x"}}))");
}

TEST_F(JavaCall, StaticMethodThroughAnObjectHandleUsesItsClass) {
    const JavaObject intent = Need(JavaObject::New("android.content.Intent"));
    ASSERT_TRUE(intent.CallObject("setAction", {"android.intent.action.SEND"}));
    TakeRecord();

    // The handle before the dot supplies only the class. A static method has no receiver, so the
    // intent is passed again as the first argument.
    const JavaObject chooser = Need(intent.CallStaticObject("createChooser", {intent, ""}));
    EXPECT_EQ(Need(chooser.CallString("getAction")), "android.intent.action.CHOOSER");
    const JavaObject wrapped =
        Need(chooser.CallObject("getParcelableExtra", {"android.intent.extra.INTENT"}));
    // The chooser is a new intent that carries the original as an extra, so the action SEND is
    // found one level down.
    EXPECT_EQ(Need(wrapped.CallString("getAction")), "android.intent.action.SEND");
    // createChooser comes before the constructor it runs, so its entry is written before its work
    // is done. The getters called above leave no entry.
    const std::vector<std::string> expected = {
        R"(Intent.createChooser(Intent{action=android.intent.action.SEND, type=null, )"
        R"(extras={}}, ""))",
        R"(Intent.<init>("android.intent.action.CHOOSER"))"};
    EXPECT_EQ(TakeRecord(), expected);
}

// One call that must fail, with its whole message. Call returns Result<void> so that cases with
// different result types fit one table.
struct Thrown {
    const char* Name;
    std::function<Result<void>()> Call;
    const char* Message;
};

void PrintTo(const Thrown& c, std::ostream* out) {
    *out << c.Name;
}

const Thrown THROWN[] = {
    {"ArmedByTheTest",
     [] {
         // The failure is tied to the method's name, so the lookups and the constructor before
         // startActivity still succeed. EXPECT is used because ASSERT returns without a value,
         // which a lambda with a result type cannot do.
         EXPECT_TRUE(engine::AndroidStandIns::FailNext("Activity.startActivity",
                                                       "android.content.ActivityNotFoundException",
                                                       "No Activity found to handle Intent"));
         const JavaClass host = Need(JavaClass::Find("com.velmora.player.PlayerHost"));
         const JavaObject activity = Need(host.GetStaticObject("runningActivity"));
         const JavaObject intent = Need(JavaObject::New("android.content.Intent"));
         return activity.CallVoid("startActivity", {intent});
     },
     "android.app.Activity.startActivity threw android.content.ActivityNotFoundException: No "
     "Activity found to handle Intent"},
    {"StaticMethodCheckingItsArguments",
     [] {
         const JavaClass effect = Need(JavaClass::Find("android.os.VibrationEffect"));
         // A duration of 0 has a fitting type, so the overload is found and the refusal comes from
         // the Java method's own check.
         Result<JavaObject> made = effect.CallStaticObject("createOneShot", {int64_t{0}, 255});
         return made ? engine::Ok() : Result<void>(made.Error());
     },
     "android.os.VibrationEffect.createOneShot threw java.lang.IllegalArgumentException: "
     "one-shot duration must be positive, got 0"},
    {"NullArgument",
     [] {
         const JavaClass uri = Need(JavaClass::Find("android.net.Uri"));
         // Unlike with putExtra, null is not ambiguous here: the call reaches Java, which throws.
         Result<JavaObject> made = uri.CallStaticObject("fromFile", {nullptr});
         return made ? engine::Ok() : Result<void>(made.Error());
     },
     "android.net.Uri.fromFile threw java.lang.NullPointerException: file"},
    {"ExceptionWithoutMessage",
     [] {
         const JavaClass collections = Need(JavaClass::Find("java.util.Collections"));
         const JavaObject empty = Need(collections.CallStaticObject("emptyIterator"));
         // This exception's message is null, for which the bridge writes "(no message)". The class
         // named is that of the object itself, a nested class, not the Iterator interface.
         Result<JavaObject> next = empty.CallObject("next");
         return next ? engine::Ok() : Result<void>(next.Error());
     },
     "java.util.Collections$EmptyIterator.next threw java.util.NoSuchElementException: (no "
     "message)"},
    {"MissingClass",
     [] {
         // The lookup itself fails, so the message names the class sought instead of a method.
         Result<JavaClass> found = JavaClass::Find("android.os.NoSuchThing");
         return found ? engine::Ok() : Result<void>(found.Error());
     },
     "finding Java class android.os.NoSuchThing threw java.lang.ClassNotFoundException: "
     "android.os.NoSuchThing"},
};

class JavaExceptions : public testing_support::AndroidStandInsTest,
                       public testing::WithParamInterface<Thrown> {};

// The whole message is compared, so the place, the exception's class and its text must all match.
TEST_P(JavaExceptions, ReachTheCallerWithClassAndMessage) {
    const Result<void> called = GetParam().Call();
    ASSERT_FALSE(called);
    EXPECT_EQ(called.Error().Message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Table, JavaExceptions, testing::ValuesIn(THROWN),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(JavaCall, AFailedCallLeavesTheBridgeUsable) {
    const JavaClass uri = Need(JavaClass::Find("android.net.Uri"));
    ASSERT_FALSE(uri.CallStaticObject("fromFile", {nullptr}));
    // A pending exception left behind would make this next call fail or abort the VM.
    const JavaObject parsed = Need(uri.CallStaticObject("parse", {"content://x/y"}));
    EXPECT_EQ(Need(parsed.CallString("getScheme")), "content");
}

// A text Java cannot hold (the stand-ins' VM has 64 MiB of heap; this one needs 72): making the
// string fails, and the call must stop there with our error, never go on into Java with the
// failure still pending.
TEST_F(JavaCall, TextJavaCannotHoldFailsTheCallCleanly) {
    // 72 << 20 is 72 * 1048576 = 75497472, the count in the message below. Even at one byte per
    // character that exceeds a heap of 64 * 1048576 = 67108864 bytes.
    const std::string huge(72 << 20, 'x');
    const JavaClass uri = Need(JavaClass::Find("android.net.Uri"));
    const auto parsed = uri.CallStaticObject("parse", {huge});
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(StartsWith(parsed.Error().Message,
                           "android.net.Uri.parse: making a Java string of 75497472 characters "
                           "threw java.lang.OutOfMemoryError"))
        << parsed.Error().Message;
    // A class name has to become a Java string too, so the same failure can strike before any
    // class is looked up.
    const auto found = JavaClass::Find(huge);
    ASSERT_FALSE(found);
    // A few letters are enough to recognise the name, and the printed message is cut to 200
    // characters because the name is huge.
    EXPECT_TRUE(StartsWith(found.Error().Message, "finding Java class xxxxxxxxxx"))
        << found.Error().Message.substr(0, 200);
    EXPECT_NE(found.Error().Message.find("OutOfMemoryError"), std::string::npos);
    // Nothing was left pending: the next calls work.
    const JavaObject small = Need(uri.CallStaticObject("parse", {"content://x/y"}));
    EXPECT_EQ(Need(small.CallString("getScheme")), "content");
}

TEST_F(JavaCall, StaticFieldsReadWhatJavaWroteAndWritesReachJava) {
    const JavaClass version = Need(JavaClass::Find("android.os.Build$VERSION"));
    EXPECT_EQ(Need(version.GetStaticInt("SDK_INT")), 34); // set by the stand-ins' reset
    ASSERT_TRUE(version.SetStaticInt("SDK_INT", 23));
    EXPECT_EQ(Need(version.GetStaticInt("SDK_INT")), 23);

    const JavaClass host = Need(JavaClass::Find("com.velmora.player.PlayerHost"));
    const JavaObject activity = Need(host.GetStaticObject("runningActivity"));
    EXPECT_EQ(Need(activity.ToString()), "Activity");
}

// One field access that must fail, with its whole message.
struct FieldError {
    const char* Name;
    std::function<Result<void>()> Access;
    const char* Message;
};

void PrintTo(const FieldError& c, std::ostream* out) {
    *out << c.Name;
}

// Drops the value and keeps the error, so that getters of different types fit the one signature of
// Access.
template <class T>
Result<void> Discard(Result<T> result) {
    return result ? engine::Ok() : Result<void>(result.Error());
}

const FieldError FIELD_ERRORS[] = {
    {"NoSuchField",
     [] { return Discard(Need(JavaClass::Find("android.os.Build$VERSION")).GetStaticInt("SDK")); },
     "android.os.Build$VERSION has no public field SDK (android.os.Build$VERSION.SDK threw "
     "java.lang.NoSuchFieldException: SDK)"},
    {"ObjectReadAsInt",
     [] {
         // The field exists and is public; it is refused for its declared type, not for a failed
         // lookup.
         return Discard(Need(JavaClass::Find("com.velmora.player.PlayerHost"))
                            .GetStaticInt("runningActivity"));
     },
     "com.velmora.player.PlayerHost.runningActivity is of type android.app.Activity, not an int"},
    {"ObjectReadAsString",
     [] {
         // An object is not turned into text through toString: the field has to be a String.
         return Discard(Need(JavaClass::Find("com.velmora.player.PlayerHost"))
                            .GetStaticString("runningActivity"));
     },
     "com.velmora.player.PlayerHost.runningActivity is of type android.app.Activity, not a "
     "String"},
    {"FinalField",
     [] {
         // The value has the right type, so the final modifier alone stops the write.
         return Need(JavaClass::Find("android.os.VibrationEffect"))
             .SetStaticInt("DEFAULT_AMPLITUDE", 3);
     },
     "android.os.VibrationEffect.DEFAULT_AMPLITUDE is final"},
};

class JavaFieldErrors : public testing_support::AndroidStandInsTest,
                        public testing::WithParamInterface<FieldError> {};

TEST_P(JavaFieldErrors, NameClassFieldAndType) {
    const Result<void> accessed = GetParam().Access();
    ASSERT_FALSE(accessed);
    EXPECT_EQ(accessed.Error().Message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Table, JavaFieldErrors, testing::ValuesIn(FIELD_ERRORS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST_F(JavaCall, ReturnTypesAreChecked) {
    const JavaObject intent = Need(JavaObject::New("android.content.Intent"));
    // A chaining setter can be called for its effect; its returned object is not kept.
    ASSERT_TRUE(intent.CallVoid("setType", {"text/plain"}));
    // Reading the type back proves that the setter ran although its returned intent was dropped.
    EXPECT_EQ(Need(intent.CallString("getType")), "text/plain");
    // An int result is refused, whereas the object returned by setType was dropped without
    // complaint.
    const Result<void> dropped = intent.CallVoid("getExtraCount");
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.Error().Message,
              "android.content.Intent.getExtraCount() returns int, not void or an object");
    const Result<int32_t> asInt = intent.CallInt("toString");
    ASSERT_FALSE(asInt);
    EXPECT_EQ(asInt.Error().Message,
              "android.content.Intent.toString() returns java.lang.String, not an int");

    const JavaClass host = Need(JavaClass::Find("com.velmora.player.PlayerHost"));
    const JavaObject activity = Need(host.GetStaticObject("runningActivity"));
    // Again the declared return type decides, and the Context is not converted to text.
    const Result<std::string> context = activity.CallString("getApplicationContext");
    ASSERT_FALSE(context);
    EXPECT_EQ(context.Error().Message, "android.app.Activity.getApplicationContext() returns "
                                       "android.content.Context, not a String");

    // Java null is a value for objects and an error where a string was promised.
    const Result<JavaObject> none = activity.CallObject("getSystemService", {"no-such-service"});
    // An unknown service gives a successful Result around a null handle, so both levels are
    // checked.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->IsNull());
    const Result<std::string> noText = activity.CallString("getPackageName");
    EXPECT_EQ(Need(Result<std::string>(noText)), "com.velmora.sandpaper");
    const Result<std::string> nullText =
        Need(JavaClass::Find("java.lang.System")).CallStaticString("getProperty", {"no.such.key"});
    // getProperty is declared to return String, so the type check passes and the null value alone
    // makes this an error.
    ASSERT_FALSE(nullText);
    EXPECT_EQ(nullText.Error().Message,
              "java.lang.System.getProperty gave null where a String was expected");
}

TEST_F(JavaCall, TextCrossesUnchangedAsUnicode) {
    using namespace std::string_literals;
    // NUL and characters outside the basic plane are where JNI's own "modified UTF-8" differs.
    const std::string text = "a\0\xC3\xA9\xF0\x9F\x98\x80\tz"s;
    // The s suffix gave the literal its full length; made from a plain char pointer, the text
    // would have ended at the NUL after the a.
    const JavaObject javaString = Need(JavaObject::New("java.lang.String", {text}));
    EXPECT_EQ(Need(javaString.CallInt("length")), 7); // a, NUL, é, two surrogates, TAB, z
    // The index counts UTF-16 units: a is 0, NUL 1, é 2, and the surrogate pair takes 3 and 4.
    // codePointAt joins the pair into one code point.
    EXPECT_EQ(Need(javaString.CallInt("codePointAt", {int32_t{3}})), 0x1F600);
    EXPECT_EQ(Need(javaString.ToString()), text);
}

TEST_F(JavaCall, WorksFromAnotherThread) {
    // Starts as an error, so the test fails if the worker never stores a value.
    Result<int32_t> level = engine::Error("not run");
    std::thread worker([&level] {
        // JNI can be used only from threads attached to the VM. The worker does nothing about that
        // itself, so the bridge has to.
        Result<JavaClass> version = JavaClass::Find("android.os.Build$VERSION");
        level = version ? version->GetStaticInt("SDK_INT") : Result<int32_t>(version.Error());
    });
    // After the join the worker is done with level, so it can be read without a lock.
    worker.join();
    ASSERT_TRUE(level) << level.Error().Message;
    EXPECT_EQ(*level, 34);
}

} // namespace
