#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Starts a program as its own process with exactly this environment, its output and errors into
// log; its pid, or -1 when it could not start.
inline pid_t StartProcess(const std::filesystem::path& program, std::vector<std::string> arguments,
                          std::vector<std::string> environment, const std::filesystem::path& log) {
    arguments.insert(arguments.begin(), program.string());
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> all;
        for (std::string& text : strings) {
            all.push_back(text.data());
        }
        all.push_back(nullptr);
        return all;
    };
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    return spawned == 0 ? pid : -1;
}

} // namespace testing_support
