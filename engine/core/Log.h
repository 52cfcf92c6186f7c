#pragma once

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class LogLevel {
    Debug,
    Info,
    Warning,
    Error,
};

/// The lower-case name of a level, as the console shows it ("info", "error").
std::string_view ToString(LogLevel level);

/// One line of the log.
struct LogRecord {
    LogLevel Level = LogLevel::Info;
    std::string Category; // the subsystem that wrote it, e.g. "Stages"
    std::string Message;
};

/// Where log records go. Write may be called from any thread, but never for two records at once:
/// the log serialises calls.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogRecord& record) = 0;
};

/// Writes records at or above a level to standard error, one line each.
class ConsoleSink final : public LogSink {
public:
    explicit ConsoleSink(LogLevel minimumLevel = LogLevel::Info)
        : _minimumLevel(minimumLevel) {}

    void Write(const LogRecord& record) override;

    void SetMinimumLevel(LogLevel level) { _minimumLevel = level; }

private:
    LogLevel _minimumLevel;
};

/// Keeps every record it receives, for tests to read. Attaches itself to the log for its lifetime
/// and detaches in its destructor.
class CaptureSink final : public LogSink {
public:
    CaptureSink();
    ~CaptureSink() override;
    CaptureSink(const CaptureSink&) = delete;
    CaptureSink& operator=(const CaptureSink&) = delete;

    void Write(const LogRecord& record) override;

    /// A copy of what was captured so far, in the order it was written.
    std::vector<LogRecord> GetRecords() const;

    /// How many captured records have this level and contain the text.
    int Count(LogLevel level, std::string_view text = {}) const;

    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<LogRecord> _records;
};

/// The process's log. Thread-safe: records from workers are serialised.
class Log {
public:
    /// Attaches a sink that the caller owns; it must be removed before it is destroyed.
    static void AddSink(LogSink& sink);

    static void RemoveSink(LogSink& sink);

    /// The console sink that is attached from the start (level Info).
    static ConsoleSink& Console();

    static void Write(LogLevel level, std::string_view category, std::string message);
};

template <class... Args>
void LogDebug(std::string_view category, fmt::format_string<Args...> format, Args&&... args) {
    Log::Write(LogLevel::Debug, category, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void LogInfo(std::string_view category, fmt::format_string<Args...> format, Args&&... args) {
    Log::Write(LogLevel::Info, category, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void LogWarning(std::string_view category, fmt::format_string<Args...> format, Args&&... args) {
    Log::Write(LogLevel::Warning, category, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void LogError(std::string_view category, fmt::format_string<Args...> format, Args&&... args) {
    Log::Write(LogLevel::Error, category, fmt::format(format, std::forward<Args>(args)...));
}

} // namespace engine
