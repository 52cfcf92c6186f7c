/*
 * Builds one record per message and hands it to the registered sinks in order, the console first.
 * One mutex covers both that loop and changes to the list, so a sink must not log, add or remove
 * sinks from its own Write: the lock is not recursive. CaptureSink is registered for its whole
 * lifetime and guards its records with a second mutex.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

struct LogState {
    std::mutex Mutex;
    ConsoleSink Console;
    // Plain pointers, not owned: a sink must be removed before it is destroyed.
    std::vector<LogSink*> Sinks{&Console};
};

// Built on first use, so static initializers elsewhere can already log.
LogState& State() {
    static LogState state;
    return state;
}

} // namespace

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "unknown";
}

void ConsoleSink::Write(const LogRecord& record) {
    if (record.Level < _minimumLevel) {
        return;
    }
    fmt::print(stderr, "[{}] {}: {}\n", ToString(record.Level), record.Category, record.Message);
}

CaptureSink::CaptureSink() {
    Log::AddSink(*this);
}

// Waits for a message being delivered to finish, so no Write still runs when the records are
// destroyed.
CaptureSink::~CaptureSink() {
    Log::RemoveSink(*this);
}

void CaptureSink::Write(const LogRecord& record) {
    const std::lock_guard lock(_mutex);
    _records.push_back(record);
}

std::vector<LogRecord> CaptureSink::GetRecords() const {
    const std::lock_guard lock(_mutex);
    return _records;
}

// An empty text matches every message of the level.
int CaptureSink::Count(LogLevel level, std::string_view text) const {
    const std::lock_guard lock(_mutex);
    return static_cast<int>(std::count_if(_records.begin(), _records.end(), [&](const auto& r) {
        return r.Level == level && r.Message.find(text) != std::string::npos;
    }));
}

void CaptureSink::Clear() {
    const std::lock_guard lock(_mutex);
    _records.clear();
}

void Log::AddSink(LogSink& sink) {
    LogState& state = State();
    const std::lock_guard lock(state.Mutex);
    state.Sinks.push_back(&sink);
}

void Log::RemoveSink(LogSink& sink) {
    LogState& state = State();
    const std::lock_guard lock(state.Mutex);
    // Erases each entry for the sink, even if it was added twice.
    std::erase(state.Sinks, &sink);
}

ConsoleSink& Log::Console() {
    return State().Console;
}

void Log::Write(LogLevel level, std::string_view category, std::string message) {
    const LogRecord record{level, std::string(category), std::move(message)};
    LogState& state = State();
    const std::lock_guard lock(state.Mutex);
    for (LogSink* sink : state.Sinks) {
        sink->Write(record);
    }
}

} // namespace engine
