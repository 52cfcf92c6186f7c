// The game where no GL can be had: it runs headless without rendering and says why once, and a
// run that needs a picture stops with the code for "not supported here". Runs the built game in a
// process of its own whose GL loader finds no driver, as on a machine without one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
    int Code = -1;
    std::string Output; // standard output and standard error
};

Outcome RunWithoutGl(const std::string& arguments) {
    // The EGL loader reads its driver list from this file: naming none leaves it with no driver.
    const std::string command = std::string("__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json '")
                                + SANDPAPER_GAME + "' --headless --frames 3 " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.Output.append(buffer, count);
    }
    const int status = pclose(pipe);
    outcome.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(WithoutGl, RunsHeadlessWithoutRenderingAndSaysSoOnce) {
    const Outcome run = RunWithoutGl("--report /dev/null");
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_EQ(Occurrences(run.Output, "no GL ("), 1u) << run.Output;
    EXPECT_EQ(Occurrences(run.Output, "running headless without rendering"), 1u) << run.Output;
}

TEST(WithoutGl, ScreenshotIsRefusedWithTheReason) {
    const Outcome run = RunWithoutGl("--screenshot /dev/null");
    EXPECT_EQ(run.Code, 4) << run.Output;
    EXPECT_NE(run.Output.find("--screenshot: nothing can be rendered here: no EGL display"),
              std::string::npos)
        << run.Output;
}

} // namespace
