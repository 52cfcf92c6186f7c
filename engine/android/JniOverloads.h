#pragma once

// Java's overload resolution for the bridge's calls, over reflection: finds the one public method
// or constructor that takes the arguments. Internal to engine_android.

#include "engine/android/JavaArg.h"
#include "engine/android/JavaBackend.h"

#include <jni.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::java_backend {

/// How a kind reads in messages ("an int").
const char* KindName(Kind kind);

bool IsPrimitive(JNIEnv* env, jclass type);

/// Whether a value of the declared type can be read as kind (no boxing, no widening). A void call
/// may drop an object result (setters that return their object for chaining), not a primitive.
bool TypeFits(JNIEnv* env, jclass type, Kind kind);

/// One public method or constructor with its parameter types (local references of the call's
/// frame).
struct Candidate {
    jobject Member = nullptr;
    std::vector<jclass> Parameters;
};

/// "name(java.lang.String, int)".
std::string Signature(JNIEnv* env, std::string_view name, const std::vector<jclass>& types);

/// The one public member that takes these arguments, chosen as Java chooses among overloads: the
/// most specific applicable one. An empty name looks among the constructors. Ambiguity and no
/// match are errors that list the candidates.
Result<Candidate> Resolve(JNIEnv* env, jclass javaClass, std::string_view context,
                          std::string_view name, bool isStatic, std::span<const JavaArg> args);

/// Java values for the arguments; strings become local java.lang.String objects of the frame.
/// Fails, naming the call, when Java cannot make one of the strings.
Result<std::vector<jvalue>> ToJValues(JNIEnv* env, std::span<const JavaArg> args,
                                      std::string_view context);

} // namespace engine::java_backend
