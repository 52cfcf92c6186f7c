#pragma once

#include <glm/vec2.hpp>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

/// An X server without a screen (Xvfb) that a window test starts and stops, so it needs no display
/// of its own. Xvfb picks a free display number and writes it to a pipe when it is ready. Given a
/// folder, Xvfb also keeps its screen there as a file, so a test can see what is drawn.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& screenFolder = {}) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            Problem = "Xvfb is not installed (tools/install-deps installs it)";
            return;
        }
        int ready[2];
        if (pipe(ready) != 0) {
            Problem = "cannot make a pipe for Xvfb";
            return;
        }
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> arguments = {"Xvfb",    "-displayfd", fd,
                                              "-screen", "0",          "1024x1024x24"};
        if (!screenFolder.empty()) {
            _screenFile = screenFolder / "Xvfb_screen0";
            arguments.insert(arguments.end(), {"-fbdir", screenFolder.string(), "-br"});
        }
        arguments.insert(arguments.end(), {"-nolisten", "tcp", "-noreset"});
        _pid = fork();
        if (_pid == 0) {
            close(ready[0]);
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv("/usr/bin/Xvfb", argv.data());
            _exit(127);
        }
        close(ready[1]);
        Name = ReadDisplay(ready[0]);
        close(ready[0]);
        if (Name.empty()) {
            Problem = "Xvfb did not start";
        }
    }

    ~VirtualDisplay() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    std::string Name;    // ":93"
    std::string Problem; // why there is none

    /// True when the screen pixel is not black (only with a screen folder). The file is an XWD
    /// image: a header of big-endian 32-bit fields, a colour map, then rows of 32-bit pixels.
    bool IsLit(glm::ivec2 pixel) const {
        std::ifstream file(_screenFile, std::ios::binary);
        const auto field = [&file](int index) {
            unsigned char bytes[4] = {};
            file.seekg(index * 4);
            file.read(reinterpret_cast<char*>(bytes), 4);
            return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16
                   | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
        };
        constexpr int HEADER_SIZE = 0;
        constexpr int BITS_PER_PIXEL = 11;
        constexpr int BYTES_PER_LINE = 12;
        constexpr int COLOUR_COUNT = 19;
        constexpr uint32_t COLOUR_ENTRY_SIZE = 12;
        if (_screenFile.empty() || !file || field(BITS_PER_PIXEL) != 32) {
            return false;
        }
        const uint32_t pixels = field(HEADER_SIZE) + field(COLOUR_COUNT) * COLOUR_ENTRY_SIZE;
        file.seekg(pixels + static_cast<uint32_t>(pixel.y) * field(BYTES_PER_LINE)
                   + static_cast<uint32_t>(pixel.x) * 4);
        unsigned char value[4] = {};
        file.read(reinterpret_cast<char*>(value), 4);
        return file && (value[0] | value[1] | value[2] | value[3]) != 0;
    }

private:
    static std::string ReadDisplay(int fd) {
        std::string number;
        pollfd waiting{fd, POLLIN, 0};
        char c = 0;
        // Xvfb writes the number and a newline once it accepts clients; ten seconds is plenty.
        while (poll(&waiting, 1, 10000) == 1 && read(fd, &c, 1) == 1 && c != '\n') {
            number += c;
        }
        return number.empty() || c != '\n' ? std::string() : ":" + number;
    }

    std::filesystem::path _screenFile;
    pid_t _pid = -1;
};

} // namespace testing_support
