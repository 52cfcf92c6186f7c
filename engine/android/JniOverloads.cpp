/*
 * Picks which public Java method or constructor a call from native code means, and turns the
 * native arguments into JNI values. Resolve has Collect list the class's members by reflection and
 * sort them by whether Accepts takes every argument, then keeps the one AtLeastAsSpecific prefers
 * over its rivals. When none or several remain, the error is written from DescribeArgs and
 * Signature. ToJValues is the separate step that fills the argument array. The reflection handles
 * come from GetMachine, so InitialiseMachine must have succeeded first, and the local references
 * made on the way are left to the caller's frame.
 */
#include "engine/android/JniOverloads.h"

#include "engine/android/JniSupport.h"

#include <optional>
#include <utility>

namespace engine::java_backend {

namespace {

// Whether a parameter of this declared type takes the argument, as Java's overload rules would
// for our argument types.
bool Accepts(JNIEnv* env, jclass parameter, const JavaArg& arg) {
    // References are compared with IsSameObject because two JNI handles to the same Class object
    // need not be equal as pointers. A primitive argument needs exactly its own primitive type: an
    // int32_t fits int, but neither long nor java.lang.Integer. ToJValues relies on this, as it
    // chooses the jvalue member from the argument's type alone.
    const auto same = [&](jclass primitive) {
        return env->IsSameObject(parameter, primitive) == JNI_TRUE;
    };
    const JavaArg::Value& value = arg.Get();
    if (std::holds_alternative<bool>(value)) {
        return same(GetMachine()->BoolType);
    }
    if (std::holds_alternative<int32_t>(value)) {
        return same(GetMachine()->IntType);
    }
    if (std::holds_alternative<int64_t>(value)) {
        return same(GetMachine()->LongType);
    }
    if (std::holds_alternative<float>(value)) {
        return same(GetMachine()->FloatType);
    }
    if (std::holds_alternative<double>(value)) {
        return same(GetMachine()->DoubleType);
    }
    // From here on the argument is a reference or null, which no primitive parameter can hold.
    if (IsPrimitive(env, parameter)) {
        return false;
    }
    if (std::holds_alternative<std::string>(value)) {
        // Asks whether a String can be assigned to the parameter, so CharSequence and Object
        // parameters take it as well as String.
        return env->IsAssignableFrom(GetMachine()->StringClass, parameter) == JNI_TRUE;
    }
    if (const auto* object = std::get_if<JavaArg::ObjectRef>(&value)) {
        // A null reference has no class to test and fits any reference type, like the plain null
        // below.
        return object->Reference == nullptr
               || env->IsInstanceOf(static_cast<jobject>(object->Reference), parameter) == JNI_TRUE;
    }
    return true; // Java null
}

std::string DescribeArgs(JNIEnv* env, std::span<const JavaArg> args) {
    std::string text = "(";
    for (const JavaArg& arg : args) {
        // The text starts as "(", so a size above 1 means that an argument is already written and
        // a comma is due.
        text += text.size() > 1 ? ", " : "";
        const JavaArg::Value& value = arg.Get();
        const auto* object = std::get_if<JavaArg::ObjectRef>(&value);
        if (object != nullptr && object->Reference != nullptr) {
            text += ObjectClassName(env, static_cast<jobject>(object->Reference));
        } else {
            // Indexed by the position of the variant's active alternative, so the order must
            // follow that of JavaArg::Value. The last entry serves an ObjectRef whose reference is
            // null; one that is not null was named by its runtime class above.
            constexpr const char* NAMES[] = {"null",  "boolean", "int",    "long",
                                             "float", "double",  "String", "null"};
            text += NAMES[value.index()];
        }
    }
    return text + ")";
}

// Java's "most specific" test: every parameter of a is assignable to the one of b.
bool AtLeastAsSpecific(JNIEnv* env, const Candidate& a, const Candidate& b) {
    // Both candidates come from one lookup and have as many parameters as there are arguments, so
    // b can be indexed by a's count. For a String argument, f(String) passes against f(Object) but
    // not the other way round. With no parameters the result is true.
    for (size_t i = 0; i < a.Parameters.size(); ++i) {
        if (env->IsAssignableFrom(a.Parameters[i], b.Parameters[i]) != JNI_TRUE) {
            return false;
        }
    }
    return true;
}

std::vector<jclass> ReadTypes(JNIEnv* env, jobjectArray types) {
    std::vector<jclass> read;
    // A null array reads as no types, because GetArrayLength must not be given null.
    const jsize count = types != nullptr ? env->GetArrayLength(types) : 0;
    for (jsize i = 0; i < count; ++i) {
        read.push_back(static_cast<jclass>(env->GetObjectArrayElement(types, i)));
    }
    return read;
}

// The methods (or, with an empty name, the constructors) of a class that are named so and have
// the right static-ness, and the subset that takes the arguments. Lists the others' signatures
// for the error message.
struct Lookup {
    // Each entry holds live local references, so it must not outlive the JNI frame it was
    // collected in.
    std::vector<Candidate> Applicable;
    std::vector<std::string> Others;
};

Result<Lookup> Collect(JNIEnv* env, jclass javaClass, std::string_view context,
                       std::string_view name, bool isStatic, std::span<const JavaArg> args) {
    // For constructors the name and static-ness tests are skipped, and isStatic has no effect.
    const bool constructors = name.empty();
    auto members = static_cast<jobjectArray>(env->CallObjectMethod(
        javaClass, constructors ? GetMachine()->GetConstructors : GetMachine()->GetMethods));
    // Must come before members is used: after a throw the array is null and further JNI calls are
    // not allowed.
    if (std::optional<Error> thrown = TakeException(env, context)) {
        return *thrown;
    }
    Lookup lookup;
    const jsize count = env->GetArrayLength(members);
    for (jsize i = 0; i < count; ++i) {
        jobject member = env->GetObjectArrayElement(members, i);
        if (!constructors) {
            auto memberName =
                static_cast<jstring>(env->CallObjectMethod(member, GetMachine()->MethodGetName));
            // getMethods also returns inherited public methods, so most entries may be of no
            // interest. Their references are dropped at once to keep the local reference table
            // small on classes with many methods.
            const bool named = ReadJavaString(env, memberName) == name;
            env->DeleteLocalRef(memberName);
            const jint modifiers = env->CallIntMethod(member, GetMachine()->MethodModifiers);
            if (!named || ((modifiers & MODIFIER_STATIC) != 0) != isStatic) {
                env->DeleteLocalRef(member);
                continue;
            }
        }
        auto types = static_cast<jobjectArray>(
            env->CallObjectMethod(member, constructors ? GetMachine()->ConstructorParameters
                                                       : GetMachine()->MethodParameters));
        // The member reference is kept on purpose, since the candidate carries it out to the
        // caller.
        Candidate candidate{member, ReadTypes(env, types)};
        // The count is compared first, and the loop stops at the first misfit, so Parameters is
        // never indexed past its end. A varargs parameter counts as one array parameter here.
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

} // namespace

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Void:
            // Names both cases because TypeFits lets a Void call drop an object result.
            return "void or an object";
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
    return env->CallBooleanMethod(type, GetMachine()->ClassIsPrimitive) == JNI_TRUE;
}

bool TypeFits(JNIEnv* env, jclass type, Kind kind) {
    switch (kind) {
        case Kind::Void:
            // A method declared to return int does not fit Void, while one returning any class or
            // array type does.
            return env->IsSameObject(type, GetMachine()->VoidType) == JNI_TRUE
                   || !IsPrimitive(env, type);
        case Kind::Bool:
            return env->IsSameObject(type, GetMachine()->BoolType) == JNI_TRUE;
        case Kind::Int:
            return env->IsSameObject(type, GetMachine()->IntType) == JNI_TRUE;
        case Kind::Long:
            return env->IsSameObject(type, GetMachine()->LongType) == JNI_TRUE;
        case Kind::String:
            // The test runs from String to the declared type, so a member declared as Object or
            // CharSequence also fits. The declared type alone therefore does not prove that the
            // value is a String.
            return !IsPrimitive(env, type)
                   && env->IsAssignableFrom(GetMachine()->StringClass, type) == JNI_TRUE;
        case Kind::Object:
            return !IsPrimitive(env, type);
    }
    return false;
}

std::string Signature(JNIEnv* env, std::string_view name, const std::vector<jclass>& types) {
    // Types appear under their Class.getName names, so an int[] parameter reads "[I".
    std::string text = std::string(name) + "(";
    for (size_t i = 0; i < types.size(); ++i) {
        text += (i == 0 ? "" : ", ") + ClassName(env, types[i]);
    }
    return text + ")";
}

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
        // A failed call might read "ctx: no public static method f takes (int, String); there are:
        // f(long)". The list holds only members of the same name and static-ness, and is left out
        // when there are none.
        return Error("{}: no public {}{} takes {}{}{}", context,
                     name.empty() ? "constructor" : (isStatic ? "static method " : "method "), name,
                     DescribeArgs(env, args), others.empty() ? "" : "; there are: ", others);
    }
    // A candidate wins only if it is at least as specific as every applicable one, itself
    // included. Given two strings, f(String, Object) and f(Object, String) each lose one position
    // to the other, so best stays empty and the call is ambiguous. Adding f(String, String) would
    // settle it.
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
Result<std::vector<jvalue>> ToJValues(JNIEnv* env, std::span<const JavaArg> args,
                                      std::string_view context) {
    // One value per argument in the same order, as the JNI calls taking a jvalue array expect. A
    // jvalue is a union, so the member written must be the one the parameter's type reads.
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
            Result<jstring> text = NewJavaString(env, *s, context);
            if (!text) {
                // Strings already made for earlier arguments stay behind as local references until
                // the frame is popped.
                return text.Error();
            }
            out.l = *text;
        } else if (const auto* o = std::get_if<JavaArg::ObjectRef>(&value)) {
            // Passes the existing handle on without making a new reference, so the caller's
            // reference must stay alive until the call is done.
            out.l = static_cast<jobject>(o->Reference);
        } else {
            out.l = nullptr;
        }
    }
    return values;
}

} // namespace engine::java_backend
