#pragma once

#include "engine/core/Files.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

/// Runs the openssl command-line tool with these arguments (no shell, so nothing needs quoting)
/// and returns its exit status, or -1 when it could not be started.
inline int RunOpenSsl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "openssl");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "openssl", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

/// Lower-case hex of the bytes, as `openssl enc -K/-iv` takes them.
inline std::string ToHex(std::span<const uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : bytes) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0x0F];
    }
    return hex;
}

/// Encrypts or decrypts a file with `openssl enc -aes-128-cbc -K -iv` (PKCS#7 padding, no salt
/// header) and returns the output bytes; fails the test when the tool fails.
inline std::vector<uint8_t> OpenSslAes128Cbc(bool decrypt, std::span<const uint8_t> key,
                                             std::span<const uint8_t> iv,
                                             std::span<const uint8_t> input,
                                             const std::filesystem::path& folder) {
    const std::filesystem::path in = folder / "openssl-in.bin";
    const std::filesystem::path out = folder / "openssl-out.bin";
    EXPECT_TRUE(engine::WriteFile(in, input));
    std::vector<std::string> arguments = {"enc",  "-aes-128-cbc", "-K",  ToHex(key),
                                          "-iv",  ToHex(iv),      "-in", in.string(),
                                          "-out", out.string()};
    if (decrypt) {
        arguments.insert(arguments.begin() + 1, "-d");
    }
    const int status = RunOpenSsl(arguments);
    EXPECT_EQ(status, 0) << "openssl enc failed or is missing (tools/install-deps installs it)";
    engine::Result<std::vector<uint8_t>> bytes = engine::ReadFileBytes(out);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.Error().Message);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

} // namespace testing_support
