#pragma once

// Shared pieces of the JNI backend: the VM's state, thread attachment, local-reference frames,
// text conversion and exception capture. Internal to engine_android.

#include "engine/core/Result.h"

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

namespace engine::java_backend {

constexpr jint JNI_VERSION = JNI_VERSION_1_6;
constexpr jint MODIFIER_STATIC = 0x0008; // java.lang.reflect.Modifier.STATIC
constexpr jint MODIFIER_FINAL = 0x0010;  // java.lang.reflect.Modifier.FINAL

/// Global references and method ids the bridge needs for reflection, made once at start-up.
struct Machine {
    JavaVM* Vm = nullptr;
    jobject Loader = nullptr; // finds our classes and the app's
    jclass ClassClass = nullptr;
    jclass StringClass = nullptr;
    jmethodID ForName = nullptr;
    jmethodID ClassGetName = nullptr;
    jmethodID ClassIsPrimitive = nullptr;
    jmethodID GetMethods = nullptr;
    jmethodID GetConstructors = nullptr;
    jmethodID GetField = nullptr;
    jmethodID MethodGetName = nullptr;
    jmethodID MethodParameters = nullptr;
    jmethodID MethodReturnType = nullptr;
    jmethodID MethodModifiers = nullptr;
    jmethodID ConstructorParameters = nullptr;
    jmethodID FieldType = nullptr;
    jmethodID FieldModifiers = nullptr;
    jmethodID ThrowableMessage = nullptr;
    jclass VoidType = nullptr;
    jclass BoolType = nullptr;
    jclass IntType = nullptr;
    jclass LongType = nullptr;
    jclass FloatType = nullptr;
    jclass DoubleType = nullptr;
};

/// The VM's state: null until InitialiseMachine succeeded, then fixed and never freed (handles
/// are released during exit, after ordinary statics may be gone).
Machine* GetMachine();

enum class LoaderSource {
    System,        // a desktop VM started with our class path
    ThreadContext, // a phone's VM: the app's loader on its main thread
};

/// Fills the VM's state on the calling thread, which the VM knows. Called once, under the
/// bridge's start-up lock.
Result<void> InitialiseMachine(JavaVM* vm, JNIEnv* env, LoaderSource source);

/// The calling thread's JNI environment, attaching the thread on first use (and detaching it when
/// the thread ends); null if the VM refuses.
JNIEnv* CurrentEnv();

Error NoThreadEnv();

/// Frees every local reference made inside it, so that a long-lived attached thread (the main
/// thread) does not pile them up.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env)
        : _env(env)
        , _pushed(env->PushLocalFrame(32) == 0) {}

    ~LocalFrame() {
        if (_pushed) {
            _env->PopLocalFrame(nullptr);
        }
    }

    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* _env;
    bool _pushed;
};

/// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD, as Java's own decoder does.
std::u16string ToUtf16(std::string_view text);

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

/// A local java.lang.String of the text, or why Java could not make one (out of heap, or longer
/// than a Java string can be): the failure is taken, never left pending for the next call.
Result<jstring> NewJavaString(JNIEnv* env, std::string_view text, std::string_view context);

std::string ReadJavaString(JNIEnv* env, jstring text);

/// The binary name of a class ("android.os.Build$VERSION"), or "?" if even that fails.
std::string ClassName(JNIEnv* env, jclass javaClass);

std::string ObjectClassName(JNIEnv* env, jobject object);

/// The pending Java exception, cleared and turned into an error: "<context> threw <class>:
/// <message>". Nothing when no exception is pending.
std::optional<Error> TakeException(JNIEnv* env, std::string_view context);

} // namespace engine::java_backend
