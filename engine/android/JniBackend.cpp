// The bridge's JNI backend: the same code runs against the app's VM on a phone and against a JVM
// started in this process on a desktop.
//
// [Section] Sanitizer hooks
// [Section] VM state
// [Section] Threads and local references
// [Section] Text
// [Section] Exceptions
// [Section] Start-up
// [Section] Overload resolution
// [Section] Backend interface

#include "engine/android/JavaBackend.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <jni.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// [Section] Sanitizer hooks

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer faults when it scans the thread-local storage of the JVM's threads, and the JVM
// keeps its own allocations (its native libraries' and zlib's, for reading jars) until the
// process ends. Binaries that can start a JVM therefore skip thread-local roots and those
// allocations; our own leaks are still reported. The names are the sanitizer runtime's hooks.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "use_tls=0";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:/lib/jvm/\nleak:libz.so\n";
}
#endif

namespace engine::java_backend {

namespace {

// [Section] VM state

constexpr jint JNI_VERSION = JNI_VERSION_1_6;
constexpr jint MODIFIER_STATIC = 0x0008; // java.lang.reflect.Modifier.STATIC
constexpr jint MODIFIER_FINAL = 0x0010;  // java.lang.reflect.Modifier.FINAL

// Global references and method ids the bridge needs for reflection, made once at start-up.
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

// Set once under the bridge's start-up lock, never freed (handles are released during exit).
Machine* machine = nullptr;

// [Section] Threads and local references

// Detaches a thread that the bridge attached, when the thread ends.
struct ThreadDetacher {
    ~ThreadDetacher() { machine->Vm->DetachCurrentThread(); }
};

// The calling thread's JNI environment, attaching the thread on first use.
JNIEnv* CurrentEnv() {
    JNIEnv* env = nullptr;
    const jint got = machine->Vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION);
    if (got == JNI_OK) {
        return env;
    }
    if (got != JNI_EDETACHED) {
        return nullptr;
    }
    JavaVMAttachArgs attach{JNI_VERSION, const_cast<char*>("sandpaper native"), nullptr};
#ifdef __ANDROID__
    const jint attached = machine->Vm->AttachCurrentThread(&env, &attach);
#else
    const jint attached = machine->Vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &attach);
#endif
    if (attached != JNI_OK) {
        return nullptr;
    }
    thread_local ThreadDetacher detacher;
    return env;
}

// Frees every local reference made inside it, so that a long-lived attached thread (the main
// thread) does not pile them up.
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

Error NoThreadEnv() {
    return Error("Java bridge: this thread could not be attached to the Java VM");
}

// [Section] Text

// Appends one code point as UTF-16.
void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
        return;
    }
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD, as Java's own decoder does.
std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = bytes[i];
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        constexpr char32_t MINIMUM[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= MINIMUM[length] && code <= 0x10FFFF
                && (code < 0xD800 || code > 0xDFFF);
        AppendUtf16(out, valid ? code : U'\uFFFD');
        i += valid ? length : 1;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t code) {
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

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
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
jstring NewJavaString(JNIEnv* env, std::string_view text) {
    const std::u16string units = ToUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(units.data()),
                          static_cast<jsize>(units.size()));
}

std::string ReadJavaString(JNIEnv* env, jstring text) {
    const jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    return ToUtf8(units);
}

// The binary name of a class ("android.os.Build$VERSION"), or "?" if even that fails.
std::string ClassName(JNIEnv* env, jclass javaClass) {
    auto name = static_cast<jstring>(env->CallObjectMethod(javaClass, machine->ClassGetName));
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

// [Section] Exceptions

// The pending Java exception, cleared and turned into an error: "<context> threw <class>:
// <message>". Nothing when no exception is pending.
std::optional<Error> TakeException(JNIEnv* env, std::string_view context) {
    if (!env->ExceptionCheck()) {
        return std::nullopt;
    }
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    const std::string className = ObjectClassName(env, thrown);
    auto message = static_cast<jstring>(env->CallObjectMethod(thrown, machine->ThrowableMessage));
    std::string text = "(no message)";
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
    } else if (message != nullptr) {
        text = ReadJavaString(env, message);
        env->DeleteLocalRef(message);
    }
    env->DeleteLocalRef(thrown);
    return Error("{} threw {}: {}", context, className, text);
}

// [Section] Start-up

// Looks up the classes and methods reflection needs; the first miss names itself.
class CacheBuilder {
public:
    explicit CacheBuilder(JNIEnv* env)
        : _env(env) {}

    jclass Class(const char* name) {
        jclass local = _env->FindClass(name);
        return static_cast<jclass>(Keep(local, name));
    }

    jmethodID Method(jclass javaClass, const char* name, const char* signature,
                     bool isStatic = false) {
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
        jclass box = _env->FindClass(boxClass);
        jobject type = nullptr;
        if (box != nullptr) {
            jfieldID field = _env->GetStaticFieldID(box, "TYPE", "Ljava/lang/Class;");
            type = field != nullptr ? _env->GetStaticObjectField(box, field) : nullptr;
        }
        return static_cast<jclass>(Keep(type, boxClass));
    }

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
            _env->ExceptionClear();
            if (_missing.empty()) {
                _missing = what;
            }
        }
    }

    JNIEnv* _env;
    std::string _missing;
};

enum class LoaderSource {
    System,        // a desktop VM started with our class path
    ThreadContext, // a phone's VM: the app's loader on its main thread
};

Result<void> Initialise(JavaVM* vm, JNIEnv* env, LoaderSource source) {
    const LocalFrame frame(env);
    auto state = std::make_unique<Machine>();
    state->Vm = vm;
    CacheBuilder cache(env);
    Machine& m = *state;
    m.ClassClass = cache.Class("java/lang/Class");
    m.StringClass = cache.Class("java/lang/String");
    const jclass method = cache.Class("java/lang/reflect/Method");
    const jclass constructor = cache.Class("java/lang/reflect/Constructor");
    const jclass field = cache.Class("java/lang/reflect/Field");
    const jclass throwable = cache.Class("java/lang/Throwable");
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
    if (source == LoaderSource::System) {
        const jclass loaderClass = cache.Class("java/lang/ClassLoader");
        const jmethodID system =
            cache.Method(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;", true);
        if (system != nullptr) {
            m.Loader = cache.Keep(env->CallStaticObjectMethod(loaderClass, system), "a loader");
        }
    } else {
        const jclass threadClass = cache.Class("java/lang/Thread");
        const jmethodID current =
            cache.Method(threadClass, "currentThread", "()Ljava/lang/Thread;", true);
        const jmethodID context =
            cache.Method(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
        if (current != nullptr && context != nullptr) {
            jobject thread = env->CallStaticObjectMethod(threadClass, current);
            m.Loader = cache.Keep(env->CallObjectMethod(thread, context), "a loader");
        }
    }
    if (Result<void> outcome = cache.Outcome(); !outcome) {
        return outcome;
    }
    machine = state.release();
    return Ok();
}

// [Section] Overload resolution

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Void:
            return "void";
        case Kind::Bool:
            return "a boolean";
        case Kind::Int:
            return "an int";
        case Kind::Long:
            return "a long";
        case Kind::String:
            return "a String";
        case Kind::Object:
            return "an object";
    }
    return "?";
}

bool IsPrimitive(JNIEnv* env, jclass type) {
    return env->CallBooleanMethod(type, machine->ClassIsPrimitive) == JNI_TRUE;
}

// Whether a value of the declared type can be read as kind (no boxing, no widening).
bool TypeFits(JNIEnv* env, jclass type, Kind kind) {
    switch (kind) {
        case Kind::Void:
            return env->IsSameObject(type, machine->VoidType) == JNI_TRUE;
        case Kind::Bool:
            return env->IsSameObject(type, machine->BoolType) == JNI_TRUE;
        case Kind::Int:
            return env->IsSameObject(type, machine->IntType) == JNI_TRUE;
        case Kind::Long:
            return env->IsSameObject(type, machine->LongType) == JNI_TRUE;
        case Kind::String:
            return !IsPrimitive(env, type)
                   && env->IsAssignableFrom(machine->StringClass, type) == JNI_TRUE;
        case Kind::Object:
            return !IsPrimitive(env, type);
    }
    return false;
}

// Whether a parameter of this declared type takes the argument, as Java's overload rules would
// for our argument types.
bool Accepts(JNIEnv* env, jclass parameter, const JavaArg& arg) {
    const auto same = [&](jclass primitive) {
        return env->IsSameObject(parameter, primitive) == JNI_TRUE;
    };
    const JavaArg::Value& value = arg.Get();
    if (std::holds_alternative<bool>(value)) {
        return same(machine->BoolType);
    }
    if (std::holds_alternative<int32_t>(value)) {
        return same(machine->IntType);
    }
    if (std::holds_alternative<int64_t>(value)) {
        return same(machine->LongType);
    }
    if (std::holds_alternative<float>(value)) {
        return same(machine->FloatType);
    }
    if (std::holds_alternative<double>(value)) {
        return same(machine->DoubleType);
    }
    if (IsPrimitive(env, parameter)) {
        return false;
    }
    if (std::holds_alternative<std::string>(value)) {
        return env->IsAssignableFrom(machine->StringClass, parameter) == JNI_TRUE;
    }
    if (const auto* object = std::get_if<JavaArg::ObjectRef>(&value)) {
        return object->Reference == nullptr
               || env->IsInstanceOf(static_cast<jobject>(object->Reference), parameter) == JNI_TRUE;
    }
    return true; // Java null
}

std::string DescribeArgs(JNIEnv* env, std::span<const JavaArg> args) {
    std::string text = "(";
    for (const JavaArg& arg : args) {
        text += text.size() > 1 ? ", " : "";
        const JavaArg::Value& value = arg.Get();
        const auto* object = std::get_if<JavaArg::ObjectRef>(&value);
        if (object != nullptr && object->Reference != nullptr) {
            text += ObjectClassName(env, static_cast<jobject>(object->Reference));
        } else {
            constexpr const char* NAMES[] = {"null",  "boolean", "int",    "long",
                                             "float", "double",  "String", "null"};
            text += NAMES[value.index()];
        }
    }
    return text + ")";
}

// One public method or constructor with its parameter types (local references of the call's
// frame).
struct Candidate {
    jobject Member = nullptr;
    std::vector<jclass> Parameters;
};

// Java's "most specific" test: every parameter of a is assignable to the one of b.
bool AtLeastAsSpecific(JNIEnv* env, const Candidate& a, const Candidate& b) {
    for (size_t i = 0; i < a.Parameters.size(); ++i) {
        if (env->IsAssignableFrom(a.Parameters[i], b.Parameters[i]) != JNI_TRUE) {
            return false;
        }
    }
    return true;
}

std::vector<jclass> ReadTypes(JNIEnv* env, jobjectArray types) {
    std::vector<jclass> read;
    const jsize count = types != nullptr ? env->GetArrayLength(types) : 0;
    for (jsize i = 0; i < count; ++i) {
        read.push_back(static_cast<jclass>(env->GetObjectArrayElement(types, i)));
    }
    return read;
}

std::string Signature(JNIEnv* env, std::string_view name, const std::vector<jclass>& types) {
    std::string text = std::string(name) + "(";
    for (size_t i = 0; i < types.size(); ++i) {
        text += (i == 0 ? "" : ", ") + ClassName(env, types[i]);
    }
    return text + ")";
}

// The methods (or, with an empty name, the constructors) of a class that are named so and have
// the right static-ness, and the subset that takes the arguments. Lists the others' signatures
// for the error message.
struct Lookup {
    std::vector<Candidate> Applicable;
    std::vector<std::string> Others;
};

Result<Lookup> Collect(JNIEnv* env, jclass javaClass, std::string_view context,
                       std::string_view name, bool isStatic, std::span<const JavaArg> args) {
    const bool constructors = name.empty();
    auto members = static_cast<jobjectArray>(env->CallObjectMethod(
        javaClass, constructors ? machine->GetConstructors : machine->GetMethods));
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    Lookup lookup;
    const jsize count = env->GetArrayLength(members);
    for (jsize i = 0; i < count; ++i) {
        jobject member = env->GetObjectArrayElement(members, i);
        if (!constructors) {
            auto memberName =
                static_cast<jstring>(env->CallObjectMethod(member, machine->MethodGetName));
            const bool named = ReadJavaString(env, memberName) == name;
            env->DeleteLocalRef(memberName);
            const jint modifiers = env->CallIntMethod(member, machine->MethodModifiers);
            if (!named || ((modifiers & MODIFIER_STATIC) != 0) != isStatic) {
                env->DeleteLocalRef(member);
                continue;
            }
        }
        auto types = static_cast<jobjectArray>(env->CallObjectMethod(
            member, constructors ? machine->ConstructorParameters : machine->MethodParameters));
        Candidate candidate{member, ReadTypes(env, types)};
        bool fits = candidate.Parameters.size() == args.size();
        for (size_t k = 0; fits && k < args.size(); ++k) {
            fits = Accepts(env, candidate.Parameters[k], args[k]);
        }
        if (fits) {
            lookup.Applicable.push_back(std::move(candidate));
        } else {
            lookup.Others.push_back(
                Signature(env, constructors ? "new" : name, candidate.Parameters));
        }
    }
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    return lookup;
}

std::string JoinSignatures(JNIEnv* env, std::string_view name,
                           const std::vector<Candidate>& candidates) {
    std::string text;
    for (const Candidate& candidate : candidates) {
        text += (text.empty() ? "" : "; ") + Signature(env, name, candidate.Parameters);
    }
    return text;
}

// The one public member that takes these arguments, chosen as Java chooses among overloads: the
// most specific applicable one. Ambiguity and no match are errors that list the candidates.
Result<Candidate> Resolve(JNIEnv* env, jclass javaClass, std::string_view context,
                          std::string_view name, bool isStatic, std::span<const JavaArg> args) {
    Result<Lookup> lookup = Collect(env, javaClass, context, name, isStatic, args);
    if (!lookup) {
        return lookup.Error();
    }
    std::vector<Candidate>& applicable = lookup->Applicable;
    if (applicable.empty()) {
        std::string others;
        for (const std::string& signature : lookup->Others) {
            others += (others.empty() ? "" : "; ") + signature;
        }
        return Error("{}: no public {}{} takes {}{}{}", context,
                     name.empty() ? "constructor" : (isStatic ? "static method " : "method "), name,
                     DescribeArgs(env, args), others.empty() ? "" : "; there are: ", others);
    }
    std::vector<Candidate> best;
    for (const Candidate& candidate : applicable) {
        bool mostSpecific = true;
        for (const Candidate& other : applicable) {
            mostSpecific = mostSpecific && AtLeastAsSpecific(env, candidate, other);
        }
        if (mostSpecific) {
            best.push_back(candidate);
        }
    }
    // Several "best" ones have equal parameter types (a bridge method beside its override):
    // calling either dispatches to the same code.
    if (best.empty()) {
        return Error("{}: {} fits more than one overload: {}", context, DescribeArgs(env, args),
                     JoinSignatures(env, name.empty() ? "new" : name, applicable));
    }
    return best.front();
}

// Java values for the arguments; strings become local java.lang.String objects of the frame.
std::vector<jvalue> ToJValues(JNIEnv* env, std::span<const JavaArg> args) {
    std::vector<jvalue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const JavaArg::Value& value = args[i].Get();
        jvalue& out = values[i];
        if (const auto* b = std::get_if<bool>(&value)) {
            out.z = *b ? JNI_TRUE : JNI_FALSE;
        } else if (const auto* n = std::get_if<int32_t>(&value)) {
            out.i = *n;
        } else if (const auto* l = std::get_if<int64_t>(&value)) {
            out.j = *l;
        } else if (const auto* f = std::get_if<float>(&value)) {
            out.f = *f;
        } else if (const auto* d = std::get_if<double>(&value)) {
            out.d = *d;
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            out.l = NewJavaString(env, *s);
        } else if (const auto* o = std::get_if<JavaArg::ObjectRef>(&value)) {
            out.l = static_cast<jobject>(o->Reference);
        } else {
            out.l = nullptr;
        }
    }
    return values;
}

// A returned or read object as the kind asked for: a new global reference, or a string.
Result<Value> ObjectValue(JNIEnv* env, jobject object, Kind kind, std::string_view context) {
    if (kind == Kind::Object) {
        return Value(std::in_place_type<Reference>,
                     object != nullptr ? env->NewGlobalRef(object) : nullptr);
    }
    if (object == nullptr) {
        return Error("{} gave null where a String was expected", context);
    }
    if (env->IsInstanceOf(object, machine->StringClass) != JNI_TRUE) {
        return Error("{} gave a {}, not a String", context, ObjectClassName(env, object));
    }
    return Value(ReadJavaString(env, static_cast<jstring>(object)));
}

Result<Value> Invoke(JNIEnv* env, jobject target, bool isStatic, jmethodID id, const jvalue* values,
                     Kind returns, std::string_view context) {
    const auto javaClass = static_cast<jclass>(target);
    Value result;
    jobject object = nullptr;
    switch (returns) {
        case Kind::Void:
            isStatic ? env->CallStaticVoidMethodA(javaClass, id, values)
                     : env->CallVoidMethodA(target, id, values);
            break;
        case Kind::Bool:
            result = (isStatic ? env->CallStaticBooleanMethodA(javaClass, id, values)
                               : env->CallBooleanMethodA(target, id, values))
                     == JNI_TRUE;
            break;
        case Kind::Int:
            result =
                static_cast<int32_t>(isStatic ? env->CallStaticIntMethodA(javaClass, id, values)
                                              : env->CallIntMethodA(target, id, values));
            break;
        case Kind::Long:
            result =
                static_cast<int64_t>(isStatic ? env->CallStaticLongMethodA(javaClass, id, values)
                                              : env->CallLongMethodA(target, id, values));
            break;
        case Kind::String:
        case Kind::Object:
            object = isStatic ? env->CallStaticObjectMethodA(javaClass, id, values)
                              : env->CallObjectMethodA(target, id, values);
            break;
    }
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    if (returns == Kind::String || returns == Kind::Object) {
        return ObjectValue(env, object, returns, context);
    }
    return result;
}

// The public field of the class, checked to be static and of the kind; its id.
Result<jfieldID> FindStaticField(JNIEnv* env, const ClassRef& javaClass, std::string_view field,
                                 Kind kind, std::string_view context) {
    const auto target = static_cast<jclass>(javaClass.Class);
    jobject reflected = env->CallObjectMethod(target, machine->GetField, NewJavaString(env, field));
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return Error("{} has no public field {} ({})", javaClass.Name, field, thrown->Message);
    }
    if ((env->CallIntMethod(reflected, machine->FieldModifiers) & MODIFIER_STATIC) == 0) {
        return Error("{} is not static", context);
    }
    const auto type = static_cast<jclass>(env->CallObjectMethod(reflected, machine->FieldType));
    if (!TypeFits(env, type, kind)) {
        return Error("{} is of type {}, not {}", context, ClassName(env, type), KindName(kind));
    }
    return env->FromReflectedField(reflected);
}

} // namespace

// [Section] Backend interface

Result<void> CheckBuiltIn() {
    return Ok();
}

Result<void> StartVm(std::span<const std::filesystem::path> vmLibraries,
                     const std::string& classPath) {
#ifdef __ANDROID__
    (void)vmLibraries;
    (void)classPath;
    return Error("Java bridge: on a phone the app hands its VM over at start-up "
                 "(JavaBridge::AdoptVirtualMachine); nothing did");
#else
    void* library = nullptr;
    std::string failures;
    for (const std::filesystem::path& path : vmLibraries) {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            break;
        }
        const char* reason = dlerror();
        failures += (failures.empty() ? "" : "; ") + std::string(reason != nullptr ? reason : "");
    }
    if (library == nullptr) {
        return Error("Java bridge unavailable: no Java VM could be loaded ({}); install a JDK "
                     "(tools/install-deps installs default-jdk-headless) or set "
                     "SANDPAPER_JVM_LIBRARY to its libjvm.so",
                     failures);
    }
    using CreateVm = jint (*)(JavaVM**, void**, void*);
    using GetCreatedVms = jint (*)(JavaVM**, jsize, jsize*);
    const auto create = reinterpret_cast<CreateVm>(dlsym(library, "JNI_CreateJavaVM"));
    const auto created = reinterpret_cast<GetCreatedVms>(dlsym(library, "JNI_GetCreatedJavaVMs"));
    if (create == nullptr || created == nullptr) {
        return Error("Java bridge unavailable: the loaded library is not a Java VM (no "
                     "JNI_CreateJavaVM)");
    }
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jsize running = 0;
    if (created(&vm, 1, &running) == JNI_OK && running > 0) {
        // Someone in this process started a VM already: join it.
        vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
        return env != nullptr ? Initialise(vm, env, LoaderSource::System) : NoThreadEnv();
    }
    // -Xrs leaves SIGINT and SIGTERM to the game; the rest keeps the VM small and quick to start.
    std::vector<std::string> options = {
        "-Djava.class.path=" + classPath, "-Xrs",   "-XX:-UsePerfData", "-XX:+UseSerialGC",
        "-XX:TieredStopAtLevel=1",        "-Xmx64m"};
    std::vector<JavaVMOption> vmOptions;
    for (std::string& option : options) {
        vmOptions.push_back({option.data(), nullptr});
    }
    JavaVMInitArgs arguments{};
    arguments.version = JNI_VERSION_1_8;
    arguments.nOptions = static_cast<jint>(vmOptions.size());
    arguments.options = vmOptions.data();
    arguments.ignoreUnrecognized = JNI_FALSE;
    const jint started = create(&vm, reinterpret_cast<void**>(&env), &arguments);
    if (started != JNI_OK) {
        return Error("Java bridge unavailable: the Java VM did not start (JNI error {})", started);
    }
    return Initialise(vm, env, LoaderSource::System);
#endif
}

Result<void> AdoptVm(void* javaVm) {
    auto* vm = static_cast<JavaVM*>(javaVm);
    JNIEnv* env = nullptr;
    if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION) != JNI_OK) {
        return Error("Java bridge: adopt the Java VM on a thread that the VM knows (the app's "
                     "main thread)");
    }
    return Initialise(vm, env, LoaderSource::ThreadContext);
}

Result<ClassRef> FindClass(std::string_view name) {
    JNIEnv* env = CurrentEnv();
    if (env == nullptr) {
        return NoThreadEnv();
    }
    const LocalFrame frame(env);
    const std::string context = fmt::format("finding Java class {}", name);
    jobject found = env->CallStaticObjectMethod(
        machine->ClassClass, machine->ForName, NewJavaString(env, name), JNI_TRUE, machine->Loader);
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    return ClassRef{env->NewGlobalRef(found), std::string(name)};
}

Result<ClassRef> GetObjectClass(Reference object) {
    JNIEnv* env = CurrentEnv();
    if (env == nullptr) {
        return NoThreadEnv();
    }
    const LocalFrame frame(env);
    jclass javaClass = env->GetObjectClass(static_cast<jobject>(object));
    return ClassRef{env->NewGlobalRef(javaClass), ClassName(env, javaClass)};
}

Result<Reference> NewObject(const ClassRef& javaClass, std::span<const JavaArg> args) {
    JNIEnv* env = CurrentEnv();
    if (env == nullptr) {
        return NoThreadEnv();
    }
    const LocalFrame frame(env);
    const std::string context = "new " + javaClass.Name;
    const auto target = static_cast<jclass>(javaClass.Class);
    Result<Candidate> constructor = Resolve(env, target, context, {}, false, args);
    if (!constructor) {
        return constructor.Error();
    }
    const std::vector<jvalue> values = ToJValues(env, args);
    jobject made =
        env->NewObjectA(target, env->FromReflectedMethod(constructor->Member), values.data());
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    return env->NewGlobalRef(made);
}

Result<Value> Call(Reference target, bool isStatic, std::string_view method,
                   std::span<const JavaArg> args, Kind returns) {
    JNIEnv* env = CurrentEnv();
    if (env == nullptr) {
        return NoThreadEnv();
    }
    const LocalFrame frame(env);
    const auto object = static_cast<jobject>(target);
    const jclass javaClass = isStatic ? static_cast<jclass>(object) : env->GetObjectClass(object);
    const std::string context = ClassName(env, javaClass) + "." + std::string(method);
    Result<Candidate> resolved = Resolve(env, javaClass, context, method, isStatic, args);
    if (!resolved) {
        return resolved.Error();
    }
    const auto returnType =
        static_cast<jclass>(env->CallObjectMethod(resolved->Member, machine->MethodReturnType));
    if (!TypeFits(env, returnType, returns)) {
        return Error("{} returns {}, not {}", Signature(env, context, resolved->Parameters),
                     ClassName(env, returnType), KindName(returns));
    }
    const std::vector<jvalue> values = ToJValues(env, args);
    return Invoke(env, object, isStatic, env->FromReflectedMethod(resolved->Member), values.data(),
                  returns, context);
}

Result<Value> GetStaticField(const ClassRef& javaClass, std::string_view field, Kind kind) {
    JNIEnv* env = CurrentEnv();
    if (env == nullptr) {
        return NoThreadEnv();
    }
    const LocalFrame frame(env);
    const std::string context = javaClass.Name + "." + std::string(field);
    Result<jfieldID> id = FindStaticField(env, javaClass, field, kind, context);
    if (!id) {
        return id.Error();
    }
    const auto target = static_cast<jclass>(javaClass.Class);
    switch (kind) {
        case Kind::Bool:
            return Value(env->GetStaticBooleanField(target, *id) == JNI_TRUE);
        case Kind::Int:
            return Value(static_cast<int32_t>(env->GetStaticIntField(target, *id)));
        case Kind::Long:
            return Value(static_cast<int64_t>(env->GetStaticLongField(target, *id)));
        case Kind::String:
        case Kind::Object:
            return ObjectValue(env, env->GetStaticObjectField(target, *id), kind, context);
        case Kind::Void:
            break;
    }
    return Error("{}: a field cannot be read as void", context);
}

Result<void> SetStaticInt(const ClassRef& javaClass, std::string_view field, int32_t value) {
    JNIEnv* env = CurrentEnv();
    if (env == nullptr) {
        return NoThreadEnv();
    }
    const LocalFrame frame(env);
    const std::string context = javaClass.Name + "." + std::string(field);
    Result<jfieldID> id = FindStaticField(env, javaClass, field, Kind::Int, context);
    if (!id) {
        return id.Error();
    }
    const auto target = static_cast<jclass>(javaClass.Class);
    jobject reflected = env->ToReflectedField(target, *id, JNI_TRUE);
    if ((env->CallIntMethod(reflected, machine->FieldModifiers) & MODIFIER_FINAL) != 0) {
        return Error("{} is final", context);
    }
    env->SetStaticIntField(target, *id, value);
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    return Ok();
}

void Release(Reference reference) {
    if (machine == nullptr || reference == nullptr) {
        return;
    }
    if (JNIEnv* env = CurrentEnv()) {
        env->DeleteGlobalRef(static_cast<jobject>(reference));
    }
}

} // namespace engine::java_backend
