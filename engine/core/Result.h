#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace engine {

/// A failure that a person has to act on: the message names the file, the field and the value.
struct Error {
    std::string Message;

    Error() = default;

    /// Formats the message with fmt, e.g. Error("{}: field '{}' is missing", file, field).
    template <class... Args>
    explicit Error(fmt::format_string<Args...> format, Args&&... args)
        : Message(fmt::format(format, std::forward<Args>(args)...)) {}
};

/// Either a value or an Error: the return type of everything that can fail on data (loading,
/// parsing, saving). Shaped like C++23's std::expected so that moving to it is mechanical.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : _state(std::in_place_index<0>, std::move(value)) {}

    Result(::engine::Error error)
        : _state(std::in_place_index<1>, std::move(error)) {}

    bool HasValue() const { return _state.index() == 0; }

    explicit operator bool() const { return HasValue(); }

    T& Value() & { return std::get<0>(_state); }

    const T& Value() const& { return std::get<0>(_state); }

    T&& Value() && { return std::get<0>(std::move(_state)); }

    T& operator*() & { return Value(); }

    const T& operator*() const& { return Value(); }

    T* operator->() { return &Value(); }

    const T* operator->() const { return &Value(); }

    const ::engine::Error& Error() const { return std::get<1>(_state); }

private:
    std::variant<T, ::engine::Error> _state;
};

/// The result of an operation that yields nothing but can fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;

    Result(::engine::Error error)
        : _error(std::move(error)) {}

    bool HasValue() const { return !_error.has_value(); }

    explicit operator bool() const { return HasValue(); }

    const ::engine::Error& Error() const { return *_error; }

private:
    std::optional<::engine::Error> _error;
};

/// The success value of a Result<void>.
inline Result<void> Ok() {
    return {};
}

} // namespace engine
