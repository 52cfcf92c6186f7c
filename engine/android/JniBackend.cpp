// The bridge's JNI backend: the same code runs against the app's VM on a phone and against a JVM
// started in this process on a desktop.

#include "engine/android/JavaBackend.h"
#include "engine/android/JniOverloads.h"
#include "engine/android/JniSupport.h"
#include "engine/core/Excerpt.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <jni.h>

#include <optional>
#include <string>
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
    // The dynamic loader's own bookkeeping for libjvm and its libraries, and strings the JVM's
    // generated code formats, are held until exit as well.
    return "leak:/lib/jvm/\nleak:libz.so\nleak:add_to_global_resize\nleak:_dlerror_run\n"
           "leak:__vasprintf_internal\n";
}
#endif

namespace engine::java_backend {

namespace {

// A returned or read object as the kind asked for: a new global reference, or a string.
Result<Value> ObjectValue(JNIEnv* env, jobject object, Kind kind, std::string_view context) {
    // The object is a local reference, tied to this thread and native frame, so the caller gets a
    // global one and must release it. Java null stays a null Reference and counts as success.
    // in_place_type names the alternative outright instead of letting the variant choose one from
    // a pointer.
    if (kind == Kind::Object) {
        return Value(std::in_place_type<Reference>,
                     object != nullptr ? env->NewGlobalRef(object) : nullptr);
    }
    // Must come before IsInstanceOf, which answers JNI_TRUE for null with any class.
    if (object == nullptr) {
        return Error("{} gave null where a String was expected", context);
    }
    if (env->IsInstanceOf(object, GetMachine()->StringClass) != JNI_TRUE) {
        return Error("{} gave a {}, not a String", context, ObjectClassName(env, object));
    }
    return Value(ReadJavaString(env, static_cast<jstring>(object)));
}

// Makes the JNI call that fits returns and wraps its result. That JNI function must match the
// method's declared return type, which is not checked here: Call compares them beforehand. target
// is the class itself for a static call, the object otherwise.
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
    // Comes before the result is used: after a throw the returned value means nothing, and most
    // JNI functions must not be called while an exception is pending.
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
    Result<jstring> name = NewJavaString(env, field, context);
    if (!name) {
        return name.Error();
    }
    jobject reflected = env->CallObjectMethod(target, GetMachine()->GetField, *name);
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return Error("{} has no public field {} ({})", javaClass.Name, field, thrown->Message);
    }
    // With Java's modifier bits a public static field gives 1 + 8 = 9, and 9 & 8 is not zero; a
    // public instance field gives 1 and is refused.
    if ((env->CallIntMethod(reflected, GetMachine()->FieldModifiers) & MODIFIER_STATIC) == 0) {
        return Error("{} is not static", context);
    }
    // GetStaticIntField and its siblings do not compare the field's type with their own, so a
    // mismatch has to be caught here.
    const auto type =
        static_cast<jclass>(env->CallObjectMethod(reflected, GetMachine()->FieldType));
    if (!TypeFits(env, type, kind)) {
        return Error("{} is of type {}, not {}", context, ClassName(env, type), KindName(kind));
    }
    return env->FromReflectedField(reflected);
}

} // namespace

// Succeeds without touching a VM, so the result says nothing about whether one can be started.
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
    // The first library that loads wins. The reasons of those that failed are joined for the
    // message: two failures read "first; second".
    for (const std::filesystem::path& path : vmLibraries) {
        // RTLD_NOW makes unresolved symbols fail here, where the next path can still be tried, and
        // not at a later call; RTLD_LOCAL keeps the VM's symbols from resolving those of libraries
        // loaded later.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            break;
        }
        const char* reason = dlerror();
        failures += (failures.empty() ? "" : "; ") + std::string(reason != nullptr ? reason : "");
        // A second call frees glibc's thread-local message, which the leak checker (told to skip
        // thread-local storage, see above) would otherwise report.
        dlerror();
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
    // The array has room for one VM, and running receives how many exist. This is asked before
    // creating one because a process cannot hold a second JVM.
    if (created(&vm, 1, &running) == JNI_OK && running > 0) {
        // Someone in this process started a VM already: join it.
        vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
        // env starts as null and is filled by the attach, so it tells whether that worked.
        // classPath plays no part here: a running VM keeps the class path it was started with.
        return env != nullptr ? InitialiseMachine(vm, env, LoaderSource::System) : NoThreadEnv();
    }
    // -Xrs leaves SIGINT and SIGTERM to the game; the rest keeps the VM small and quick to start.
    std::vector<std::string> options = {
        "-Djava.class.path=" + classPath, "-Xrs",   "-XX:-UsePerfData", "-XX:+UseSerialGC",
        "-XX:TieredStopAtLevel=1",        "-Xmx64m"};
    std::vector<JavaVMOption> vmOptions;
    // JavaVMOption holds a bare char pointer, so the loop binds by reference to point into options
    // itself, not into a copy. options must stay alive and unchanged until create returns.
    for (std::string& option : options) {
        vmOptions.push_back({option.data(), nullptr});
    }
    JavaVMInitArgs arguments{};
    arguments.version = JNI_VERSION_1_8;
    arguments.nOptions = static_cast<jint>(vmOptions.size());
    arguments.options = vmOptions.data();
    // With JNI_FALSE an option the VM does not know makes create fail instead of being skipped.
    arguments.ignoreUnrecognized = JNI_FALSE;
    const jint started = create(&vm, reinterpret_cast<void**>(&env), &arguments);
    if (started != JNI_OK) {
        return Error("Java bridge unavailable: the Java VM did not start (JNI error {})", started);
    }
    return InitialiseMachine(vm, env, LoaderSource::System);
#endif
}

Result<void> AdoptVm(void* javaVm) {
    auto* vm = static_cast<JavaVM*>(javaVm);
    JNIEnv* env = nullptr;
    // GetEnv does not attach the calling thread, so a thread unknown to the VM fails here. The
    // null test must stand first, as vm is dereferenced next.
    if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION) != JNI_OK) {
        return Error("Java bridge: adopt the Java VM on a thread that the VM knows (the app's "
                     "main thread)");
    }
    // The class loader comes from the calling thread, so the thread that adopts the VM decides
    // which classes FindClass can see later.
    return InitialiseMachine(vm, env, LoaderSource::ThreadContext);
}

Result<ClassRef> FindClass(std::string_view name) {
    JNIEnv* env = CurrentEnv();
    if (env == nullptr) {
        return NoThreadEnv();
    }
    const LocalFrame frame(env);
    const std::string context = fmt::format("finding Java class {}", Excerpt(name, 200));
    Result<jstring> javaName = NewJavaString(env, name, context);
    if (!javaName) {
        return javaName.Error();
    }
    // Class.forName with the stored loader replaces JNI's own FindClass, which on a natively
    // attached thread searches the system loader and would miss the app's classes. It also takes
    // dotted names, "android.os.Build$VERSION" rather than "android/os/Build$VERSION". JNI_TRUE
    // runs the static initialiser, so an exception from it surfaces here.
    jobject found = env->CallStaticObjectMethod(GetMachine()->ClassClass, GetMachine()->ForName,
                                                *javaName, JNI_TRUE, GetMachine()->Loader);
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    return ClassRef{env->NewGlobalRef(found), std::string(name)};
}

// object must not be null, as JNI's GetObjectClass does not accept it; JavaObject::GetClass checks
// before calling.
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
    // The empty name and false stand where Call passes a method name and isStatic; the candidate
    // found is a reflected constructor, which FromReflectedMethod turns into a method id.
    Result<Candidate> constructor = Resolve(env, target, context, {}, false, args);
    if (!constructor) {
        return constructor.Error();
    }
    const Result<std::vector<jvalue>> values = ToJValues(env, args, context);
    if (!values) {
        return values.Error();
    }
    jobject made =
        env->NewObjectA(target, env->FromReflectedMethod(constructor->Member), values->data());
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    return env->NewGlobalRef(made);
}

// Finds the overload by reflection, checks its return type and converts the arguments before
// invoking it, so a mismatch fails before the method has run.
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
    const auto returnType = static_cast<jclass>(
        env->CallObjectMethod(resolved->Member, GetMachine()->MethodReturnType));
    // Invoke picks its JNI function from returns, and calling a method through the wrong one is
    // undefined in JNI, so a misfit must stop here.
    if (!TypeFits(env, returnType, returns)) {
        return Error("{} returns {}, not {}", Signature(env, context, resolved->Parameters),
                     ClassName(env, returnType), KindName(returns));
    }
    const Result<std::vector<jvalue>> values = ToJValues(env, args, context);
    if (!values) {
        return values.Error();
    }
    // Kind::Void also accepts a method that returns an object, which JNI must call through the
    // object variant. For StringBuilder.append the return type is not void, so Invoke runs with
    // Kind::Object and makes a global reference; it is released below, since the caller never sees
    // it.
    const bool dropsObject =
        returns == Kind::Void && env->IsSameObject(returnType, GetMachine()->VoidType) != JNI_TRUE;
    Result<Value> result = Invoke(env, object, isStatic, env->FromReflectedMethod(resolved->Member),
                                  values->data(), dropsObject ? Kind::Object : returns, context);
    if (dropsObject && result) {
        Release(std::get<Reference>(*result));
        return Value();
    }
    return result;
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
    // These typed reads rely on FindStaticField having matched the field's type to kind.
    // Kind::Void has nothing to read and drops out to the error below.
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
    // FindStaticField returns just the id, so the field is reflected again to see its modifiers. A
    // public static final field gives 1 + 8 + 16 = 25, whose final bit 16 is set, and is refused.
    jobject reflected = env->ToReflectedField(target, *id, JNI_TRUE);
    if ((env->CallIntMethod(reflected, GetMachine()->FieldModifiers) & MODIFIER_FINAL) != 0) {
        return Error("{} is final", context);
    }
    env->SetStaticIntField(target, *id, value);
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    return Ok();
}

// Handles may be destroyed on any thread, hence the env of the calling one; JNI lets a global
// reference be deleted on a thread other than its maker's. With no machine, a null reference or no
// env the call does nothing, as it has no way to report an error.
void Release(Reference reference) {
    if (GetMachine() == nullptr || reference == nullptr) {
        return;
    }
    if (JNIEnv* env = CurrentEnv()) {
        env->DeleteGlobalRef(static_cast<jobject>(reference));
    }
}

} // namespace engine::java_backend
