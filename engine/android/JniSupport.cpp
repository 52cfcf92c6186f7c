/*
 * Keeps the process-wide JNI state and the helpers that work on it. InitialiseMachine looks up
 * classes, method ids and a class loader through CacheBuilder and publishes them in one pointer
 * once all were found. CurrentEnv, ClassName and TakeException read that pointer, so they need the
 * start-up to have succeeded. Text crosses between C++ and Java as UTF-16 through ToUtf16 and
 * ToUtf8. A Java failure flows from TakeException through ClassName and ReadJavaString into an
 * Error, leaving no exception pending.
 */
#include "engine/android/JniSupport.h"

#include <limits>
#include <memory>
#include <utility>

namespace engine::java_backend {

namespace {

// Set once under the bridge's start-up lock, never freed.
Machine* machine = nullptr;

// Appends one code point as UTF-16.
void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
        return;
    }
    // Above the basic plane the code is split into a surrogate pair. U+1F600 leaves 0xF600, whose
    // upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

void AppendUtf8(std::string& out, char32_t code) {
    // The thresholds are the largest values that fit 7, 11 and 16 payload bits. U+20AC takes the
    // three-byte branch and becomes E2 82 AC. Callers pass no surrogates, since ToUtf8 has paired
    // or replaced them.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Looks up the classes and methods reflection needs; the first miss names itself.
class CacheBuilder {
public:
    explicit CacheBuilder(JNIEnv* env)
        : _env(env) {}

    jclass Class(const char* name) {
        // The local reference is left to the LocalFrame of InitialiseMachine; what is returned is
        // the global one made by Keep.
        jclass local = _env->FindClass(name);
        return static_cast<jclass>(Keep(local, name));
    }

    jmethodID Method(jclass javaClass, const char* name, const char* signature,
                     bool isStatic = false) {
        // The missing class has already been noted, so the method is not reported on top of it.
        // This lets InitialiseMachine run all its lookups without checking each one.
        if (javaClass == nullptr) {
            return nullptr;
        }
        jmethodID id = isStatic ? _env->GetStaticMethodID(javaClass, name, signature)
                                : _env->GetMethodID(javaClass, name, signature);
        Note(id != nullptr, name);
        return id;
    }

    // The Class object of a primitive type, from its box class's TYPE field.
    jclass PrimitiveType(const char* boxClass) {
        // FindClass cannot look up primitives, so the Class object of int is read from
        // Integer.TYPE. A miss at any of the steps arrives at Keep as null and is reported under
        // the box class's name.
        jclass box = _env->FindClass(boxClass);
        jobject type = nullptr;
        if (box != nullptr) {
            jfieldID field = _env->GetStaticFieldID(box, "TYPE", "Ljava/lang/Class;");
            type = field != nullptr ? _env->GetStaticObjectField(box, field) : nullptr;
        }
        return static_cast<jclass>(Keep(type, boxClass));
    }

    // Local references die with their frame and are valid on one thread only, so whatever is
    // stored for later must become global.
    jobject Keep(jobject local, const char* what) {
        Note(local != nullptr, what);
        return local != nullptr ? _env->NewGlobalRef(local) : nullptr;
    }

    Result<void> Outcome() const {
        if (_missing.empty()) {
            return Ok();
        }
        return Error("Java bridge unavailable: the Java VM lacks {}", _missing);
    }

private:
    void Note(bool found, const char* what) {
        if (!found) {
            // A failed lookup leaves an exception pending, and the next lookup must not run with
            // one. Only the first miss is kept, as it is the one Outcome reports.
            _env->ExceptionClear();
            if (_missing.empty()) {
                _missing = what;
            }
        }
    }

    JNIEnv* _env;
    std::string _missing;
};

// The class loader that finds our classes: the system loader of a VM started with our class
// path, or the app's, which is the context loader of the phone's main thread.
jobject FindLoader(JNIEnv* env, CacheBuilder& cache, LoaderSource source) {
    if (source == LoaderSource::System) {
        const jclass loaderClass = cache.Class("java/lang/ClassLoader");
        const jmethodID system =
            cache.Method(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;", true);
        // A null id means the miss is already recorded in cache, so returning null is enough for
        // Outcome to fail.
        return system != nullptr
                   ? cache.Keep(env->CallStaticObjectMethod(loaderClass, system), "a loader")
                   : nullptr;
    }
    const jclass threadClass = cache.Class("java/lang/Thread");
    const jmethodID current =
        cache.Method(threadClass, "currentThread", "()Ljava/lang/Thread;", true);
    const jmethodID context =
        cache.Method(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
    if (current == nullptr || context == nullptr) {
        return nullptr;
    }
    // This asks for the loader of the thread that runs the initialisation, so with ThreadContext
    // the result depends on which thread calls.
    jobject thread = env->CallStaticObjectMethod(threadClass, current);
    return cache.Keep(env->CallObjectMethod(thread, context), "a loader");
}

} // namespace

Machine* GetMachine() {
    return machine;
}

Result<void> InitialiseMachine(JavaVM* vm, JNIEnv* env, LoaderSource source) {
    // Frees the local references of all the lookups on return; the ones in Machine survive because
    // Keep made them global.
    const LocalFrame frame(env);
    // Filled privately and published at the end, so GetMachine never shows a half-filled state. On
    // failure the structure is deleted and GetMachine still returns null.
    auto state = std::make_unique<Machine>();
    state->Vm = vm;
    CacheBuilder cache(env);
    Machine& m = *state;
    m.ClassClass = cache.Class("java/lang/Class");
    m.StringClass = cache.Class("java/lang/String");
    // These four classes are needed only to look up method ids, so they have no field in Machine.
    const jclass method = cache.Class("java/lang/reflect/Method");
    const jclass constructor = cache.Class("java/lang/reflect/Constructor");
    const jclass field = cache.Class("java/lang/reflect/Field");
    const jclass throwable = cache.Class("java/lang/Throwable");
    // This overload of forName takes a loader, so classes can be looked up through Machine::Loader
    // instead of the one FindClass would choose.
    m.ForName = cache.Method(m.ClassClass, "forName",
                             "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;", true);
    m.ClassGetName = cache.Method(m.ClassClass, "getName", "()Ljava/lang/String;");
    m.ClassIsPrimitive = cache.Method(m.ClassClass, "isPrimitive", "()Z");
    m.GetMethods = cache.Method(m.ClassClass, "getMethods", "()[Ljava/lang/reflect/Method;");
    m.GetConstructors =
        cache.Method(m.ClassClass, "getConstructors", "()[Ljava/lang/reflect/Constructor;");
    m.GetField =
        cache.Method(m.ClassClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    m.MethodGetName = cache.Method(method, "getName", "()Ljava/lang/String;");
    m.MethodParameters = cache.Method(method, "getParameterTypes", "()[Ljava/lang/Class;");
    m.MethodReturnType = cache.Method(method, "getReturnType", "()Ljava/lang/Class;");
    m.MethodModifiers = cache.Method(method, "getModifiers", "()I");
    m.ConstructorParameters =
        cache.Method(constructor, "getParameterTypes", "()[Ljava/lang/Class;");
    m.FieldType = cache.Method(field, "getType", "()Ljava/lang/Class;");
    m.FieldModifiers = cache.Method(field, "getModifiers", "()I");
    m.ThrowableMessage = cache.Method(throwable, "getMessage", "()Ljava/lang/String;");
    m.VoidType = cache.PrimitiveType("java/lang/Void");
    m.BoolType = cache.PrimitiveType("java/lang/Boolean");
    m.IntType = cache.PrimitiveType("java/lang/Integer");
    m.LongType = cache.PrimitiveType("java/lang/Long");
    m.FloatType = cache.PrimitiveType("java/lang/Float");
    m.DoubleType = cache.PrimitiveType("java/lang/Double");
    m.Loader = FindLoader(env, cache, source);
    // One check covers every lookup above, because each miss was noted in cache.
    if (Result<void> outcome = cache.Outcome(); !outcome) {
        return outcome;
    }
    machine = state.release();
    return Ok();
}

// Detaches a thread that the bridge attached, when the thread ends.
struct ThreadDetacher {
    // Runs only on threads that reached the thread_local in CurrentEnv, so threads attached by
    // others are not detached here. Android aborts the process when a native thread exits while
    // still attached.
    ~ThreadDetacher() { machine->Vm->DetachCurrentThread(); }
};

// The calling thread's JNI environment, attaching the thread on first use.
JNIEnv* CurrentEnv() {
    JNIEnv* env = nullptr;
    // GetEnv does not attach. It succeeds for Java's own threads and for threads attached by an
    // earlier call, which makes this the usual way out.
    const jint got = machine->Vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION);
    if (got == JNI_OK) {
        return env;
    }
    // Any other code, such as an unsupported JNI version, cannot be cured by attaching.
    if (got != JNI_EDETACHED) {
        return nullptr;
    }
    // The struct wants a non-const char* for the thread's name, hence the cast. A null group puts
    // the thread in the default thread group.
    JavaVMAttachArgs attach{JNI_VERSION, const_cast<char*>("sandpaper native"), nullptr};
#ifdef __ANDROID__
    // Android's jni.h declares the first parameter as JNIEnv**, while the JDK's declares it as
    // void**.
    const jint attached = machine->Vm->AttachCurrentThread(&env, &attach);
#else
    const jint attached = machine->Vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &attach);
#endif
    if (attached != JNI_OK) {
        return nullptr;
    }
    // Constructed when control first passes here, so only after a successful attach, and destroyed
    // when the thread ends.
    thread_local ThreadDetacher detacher;
    return env;
}

Error NoThreadEnv() {
    return Error("Java bridge: this thread could not be attached to the Java VM");
}

// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD, as Java's own decoder does.
std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = bytes[i];
        // The lead byte's high bits give the sequence length. Zero marks a byte that cannot start
        // a sequence, such as a stray continuation byte.
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // Masks off the length bits. For C3 A9 the lead leaves 0x03, and the continuation's 0x29
        // joined below makes 0xE9.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        // Checks that the whole sequence lies inside the text before the loop reads its further
        // bytes.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // The smallest code that needs each length. It rejects overlong forms: C0 80 decodes to 0,
        // which is below 0x80. Surrogates and codes above 0x10FFFF are refused too.
        constexpr char32_t MINIMUM[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= MINIMUM[length] && code <= 0x10FFFF
                && (code < 0xD800 || code > 0xDFFF);
        AppendUtf16(out, valid ? code : U'\uFFFD');
        // After a failure only one byte is skipped, so the next is tried as a new lead. In E2 41
        // the E2 becomes U+FFFD and the "A" survives.
        i += valid ? length : 1;
    }
    return out;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Undoes the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra step of i skips the low half.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, U'\uFFFD');
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

// A local java.lang.String (JNI's NewStringUTF takes modified UTF-8, which differs for NUL and
// for characters outside the basic plane, so the bridge converts itself).
Result<jstring> NewJavaString(JNIEnv* env, std::string_view text, std::string_view context) {
    const std::u16string units = ToUtf16(text);
    // Checked before the narrowing cast to jsize below. The count is in UTF-16 units, so a
    // character outside the basic plane counts twice.
    if (units.size() > static_cast<size_t>(std::numeric_limits<jsize>::max())) {
        return Error("{}: a text of {} characters is longer than a Java string can be", context,
                     units.size());
    }
    jstring made = env->NewString(reinterpret_cast<const jchar*>(units.data()),
                                  static_cast<jsize>(units.size()));
    const std::string making =
        fmt::format("{}: making a Java string of {} characters", context, units.size());
    // The exception is taken before the null check because it carries the reason, for instance an
    // OutOfMemoryError. The plain "failed" error covers a null without an exception.
    if (std::optional<Error> thrown = TakeException(env, making)) {
        return *thrown;
    }
    if (made == nullptr) {
        return Error("{} failed", making);
    }
    return made;
}

std::string ReadJavaString(JNIEnv* env, jstring text) {
    // The text must not be null; ClassName and TakeException test for that before they call.
    // GetStringRegion copies into our buffer, so there is nothing to release afterwards.
    const jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    return ToUtf8(units);
}

// The binary name of a class ("android.os.Build$VERSION"), or "?" if even that fails.
std::string ClassName(JNIEnv* env, jclass javaClass) {
    auto name = static_cast<jstring>(env->CallObjectMethod(javaClass, machine->ClassGetName));
    // Swallows its own failure instead of reporting it, because TakeException calls this while
    // building an error and the two would otherwise recurse.
    if (env->ExceptionCheck() || name == nullptr) {
        env->ExceptionClear();
        return "?";
    }
    std::string text = ReadJavaString(env, name);
    env->DeleteLocalRef(name);
    return text;
}

std::string ObjectClassName(JNIEnv* env, jobject object) {
    jclass javaClass = env->GetObjectClass(object);
    std::string name = ClassName(env, javaClass);
    env->DeleteLocalRef(javaClass);
    return name;
}

// The pending Java exception, cleared and turned into an error: "<context> threw <class>:
// <message>". Nothing when no exception is pending.
std::optional<Error> TakeException(JNIEnv* env, std::string_view context) {
    if (!env->ExceptionCheck()) {
        return std::nullopt;
    }
    // The order matters: ExceptionClear drops the pending exception, so the reference must be
    // fetched first, and the calls below may run only once nothing is pending.
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    const std::string className = ObjectClassName(env, thrown);
    auto message = static_cast<jstring>(env->CallObjectMethod(thrown, machine->ThrowableMessage));
    std::string text = "(no message)";
    // getMessage can be overridden and may itself throw. That second exception is dropped, and the
    // first is reported with "(no message)", as it is when the message is null.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
    } else if (message != nullptr) {
        text = ReadJavaString(env, message);
        env->DeleteLocalRef(message);
    }
    env->DeleteLocalRef(thrown);
    return Error("{} threw {}: {}", context, className, text);
}
} // namespace engine::java_backend
