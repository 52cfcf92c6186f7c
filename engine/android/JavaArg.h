#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class JavaClass;
class JavaObject;

/// One argument of a Java call, typed as the Java side declares it: bool is a Java boolean,
/// int32_t an int, int64_t a long, float and double the same, text a java.lang.String, a handle
/// its object (or class), nullptr Java null. Other C++ types do not convert, so a size_t or a
/// char cannot silently become the wrong Java type. Overloads are chosen as Java would for these
/// types, without boxing or widening: an int32_t matches only an `int` parameter.
///
/// A handle argument is borrowed: it must stay alive for the call, which a braced argument list
/// written at the call guarantees.
class JavaArg {
public:
    /// A borrowed JNI global reference (null for Java null).
    struct ObjectRef {
        void* Reference = nullptr;
    };

    using Value =
        std::variant<std::nullptr_t, bool, int32_t, int64_t, float, double, std::string, ObjectRef>;

    JavaArg(std::nullptr_t)
        : _value(nullptr) {}

    JavaArg(bool value)
        : _value(value) {}

    JavaArg(int32_t value)
        : _value(value) {}

    JavaArg(int64_t value)
        : _value(value) {}

    JavaArg(float value)
        : _value(value) {}

    JavaArg(double value)
        : _value(value) {}

    /// A null pointer is Java null.
    JavaArg(const char* text)
        : _value(text != nullptr ? Value(std::string(text)) : Value(nullptr)) {}

    JavaArg(std::string_view text)
        : _value(std::string(text)) {}

    JavaArg(const std::string& text)
        : _value(text) {}

    JavaArg(const JavaObject& object);

    JavaArg(const JavaClass& javaClass);

    /// Any other type would have to guess its Java type: convert it explicitly.
    template <class T>
    JavaArg(const T&) = delete;

    const Value& Get() const { return _value; }

private:
    Value _value;
};

/// The arguments of one call, written in braces at the call: {"vibrator"}, {intent, ""}.
using JavaArgs = std::initializer_list<JavaArg>;

} // namespace engine
