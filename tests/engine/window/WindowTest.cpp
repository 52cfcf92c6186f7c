#include "engine/window/Window.h"

#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/ProcessStateGuard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/LeakCheckPause.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using testing_support::VirtualDisplay;

// SDL's D-Bus link and Mesa's X11 driver keep allocations to the end of the process, which the
// leak checker would report against this test; what the window tests allocate is not checked.
using testing_support::LeakCheckPause;

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        _display = std::make_unique<VirtualDisplay>();
        if (!_display->Problem.empty()) {
            GTEST_SKIP() << "no virtual X server: " << _display->Problem;
        }
        setenv("DISPLAY", _display->Name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        auto window = engine::Window::Open({"sandpaper-window-test", {320, 240}, false});
        ASSERT_TRUE(window) << window.Error().Message;
        Window = std::move(*window);
        // Let the window be mapped before anything is sent to it.
        for (int i = 0; i < 5; ++i) {
            Window->WaitEvents(100);
        }
    }

    void TearDown() override { Window.reset(); }

    // Runs xdotool against the window with the arguments; true when it succeeded.
    bool Drive(const std::string& arguments) {
        const std::string id = std::to_string(Window->GetNativeId());
        std::string command = "xdotool " + arguments;
        for (size_t at = command.find("WINDOW"); at != std::string::npos;
             at = command.find("WINDOW")) {
            command.replace(at, 6, id);
        }
        return std::system(command.c_str()) == 0;
    }

    // Collects events until one satisfies done, waiting at most about five seconds.
    template <class Done>
    std::vector<engine::InputEvent> CollectUntil(Done done) {
        std::vector<engine::InputEvent> all;
        for (int attempt = 0; attempt < 50; ++attempt) {
            for (engine::InputEvent& event : Window->WaitEvents(100)) {
                all.push_back(std::move(event));
            }
            if (std::any_of(all.begin(), all.end(), done)) {
                break;
            }
        }
        return all;
    }

    std::unique_ptr<engine::Window> Window;

private:
    LeakCheckPause _leaksNotChecked;
    std::unique_ptr<VirtualDisplay> _display;
    engine::ProcessStateGuard _processState;
};

std::vector<engine::PointerEvent> Pointers(const std::vector<engine::InputEvent>& events) {
    std::vector<engine::PointerEvent> pointers;
    for (const engine::InputEvent& event : events) {
        if (const auto* pointer = std::get_if<engine::PointerEvent>(&event)) {
            pointers.push_back(*pointer);
        }
    }
    return pointers;
}

TEST_F(WindowTest, MouseDragArrivesAsPrimaryPointerAtTheRightPixels) {
    ASSERT_TRUE(Drive("mousemove --window WINDOW 100 200 mousedown 1 mousemove --window WINDOW "
                      "150 60 mouseup 1"));
    const auto events = CollectUntil([](const engine::InputEvent& event) {
        const auto* pointer = std::get_if<engine::PointerEvent>(&event);
        return pointer != nullptr && pointer->Phase == engine::PointerPhase::Up;
    });
    const std::vector<engine::PointerEvent> pointers = Pointers(events);
    ASSERT_GE(pointers.size(), 3u);
    // The hover before the button went down is no pointer event.
    EXPECT_EQ(pointers.front().Phase, engine::PointerPhase::Down);
    EXPECT_EQ(pointers.front().Position, glm::vec2(100, 200));
    EXPECT_EQ(pointers[1].Phase, engine::PointerPhase::Move);
    EXPECT_EQ(pointers.back().Phase, engine::PointerPhase::Up);
    EXPECT_EQ(pointers.back().Position, glm::vec2(150, 60));
    for (const engine::PointerEvent& pointer : pointers) {
        EXPECT_EQ(pointer.PointerId, 0);
    }

    // Through the same path as scripted input, the frame sees the pointer where it was let go.
    engine::Input::BeginFrame(events);
    EXPECT_EQ(engine::Input::GetPointerPosition(), glm::vec2(150, 60));
    EXPECT_FALSE(engine::Input::IsPointerDown());
}

TEST_F(WindowTest, KeyPressArrivesByItsLowerCaseName) {
    ASSERT_TRUE(Drive("mousemove --window WINDOW 10 10 key space"));
    const auto events = CollectUntil([](const engine::InputEvent& event) {
        return std::holds_alternative<engine::KeyEvent>(event);
    });
    engine::Input::BeginFrame(events);
    EXPECT_TRUE(engine::Input::WasKeyPressed("space"));
}

TEST(KeyNames, AreTheKeyboardsInAnyCase) {
    const struct {
        const char* Name;
        bool IsKey;
    } cases[] = {
        {"space", true}, {"Escape", true},    {"a", true}, {"left shift", true}, {"keypad 1", true},
        {"é", true},     {"spacebar", false}, {"", false}, {"ab", false},        {"\xC3", false},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(engine::IsKeyName(c.Name), c.IsKey);
    }
}

TEST_F(WindowTest, RendererDrawsAtTheWindowsDrawableSize) {
    EXPECT_EQ(engine::Screen::GetSize(), glm::ivec2(320, 240));
    auto renderer = engine::Renderer::Create();
    ASSERT_TRUE(renderer) << renderer.Error().Message;
    (*renderer)->Lighting.BackgroundBottom = {1.0f, 0.5f, 0.0f, 1.0f};
    (*renderer)->RenderFrame(); // no camera: the background colour alone
    const engine::Image frame = (*renderer)->CaptureScreen();
    ASSERT_EQ(frame.Width, 320);
    EXPECT_EQ(frame.At(5, 5), glm::u8vec4(255, 128, 0, 255));
    (*renderer)->Present(Window->GetDrawableSize());
    Window->SwapBuffers();
}

} // namespace
