#pragma once

#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasCamera.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

/// A camera that canvases can draw through, with a projection the test sets.
class TestCamera final : public engine::Component, public engine::ICanvasCamera {
public:
    engine::CameraProjection Projection;

    engine::CameraProjection GetCameraProjection() const override { return Projection; }
};

/// Looking down -z from (0, 0, distance) at the origin, 60 degrees of vertical view.
inline engine::CameraProjection PerspectiveCamera(glm::vec2 screen, float distance = 10.0f) {
    engine::CameraProjection camera;
    camera.View =
        glm::lookAt(glm::vec3(0.0f, 0.0f, distance), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    camera.Projection = glm::perspective(glm::radians(60.0f), screen.x / screen.y, 0.1f, 1000.0f);
    camera.ScreenSize = screen;
    return camera;
}

/// An orthographic camera turned 30 degrees about y, seeing 10 units of height.
inline engine::CameraProjection TurnedOrthographicCamera(glm::vec2 screen) {
    engine::CameraProjection camera;
    const glm::vec3 eye(5.0f, 1.0f, 8.66f);
    camera.View = glm::lookAt(eye, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const float halfHeight = 5.0f;
    const float halfWidth = halfHeight * screen.x / screen.y;
    camera.Projection = glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.1f, 100.0f);
    camera.ScreenSize = screen;
    return camera;
}

/// Writes every pointer event it receives into a shared journal, as "name:kind".
class PointerRecorder final : public engine::Component,
                              public engine::IPointerDownHandler,
                              public engine::IPointerUpHandler,
                              public engine::IDragHandler,
                              public engine::IPointerClickHandler {
public:
    explicit PointerRecorder(std::vector<std::string>& journal)
        : _journal(journal) {}

    std::vector<engine::PointerEventData> Events;

    void OnPointerDown(const engine::PointerEventData& event) override { Note("down", event); }

    void OnPointerUp(const engine::PointerEventData& event) override { Note("up", event); }

    void OnDrag(const engine::PointerEventData& event) override { Note("drag", event); }

    void OnPointerClick(const engine::PointerEventData& event) override { Note("click", event); }

private:
    void Note(const char* kind, const engine::PointerEventData& event) {
        _journal.push_back(GetSceneObject().Name + ":" + kind);
        Events.push_back(event);
    }

    std::vector<std::string>& _journal;
};

/// An empty loaded scene of its own per test, a 1080 x 1920 screen, and a fixed frame time.
class UiSceneTest : public testing::Test {
protected:
    static constexpr glm::ivec2 SCREEN{1080, 1920};

    // Runs before any member is made, so the fixture's own objects land in a clean world.
    static engine::Scene& OpenAlone() {
        engine::ProcessStateGuard::Reset();
        engine::Screen::SetSize(SCREEN);
        return engine::SceneRegistry::Get().OpenEmpty("ui-test");
    }

    engine::Scene& _scene = OpenAlone();

    /// An overlay canvas for a 540 x 960 layout: 2 pixels per canvas unit on this screen.
    engine::Canvas& MakeCanvas(engine::CanvasOptions options = {}) {
        return engine::CreateCanvas(_scene, "Canvas", options);
    }

    /// A recorder on a plain image, so it is hit where the image is.
    PointerRecorder& MakeTarget(std::string name, engine::UiRect& parent,
                                const engine::RectPlacement& placement) {
        engine::UiImage& image =
            engine::CreateImage(_scene, std::move(name), parent, placement, glm::vec4(1.0f));
        return image.GetSceneObject().AddComponent<PointerRecorder>(_journal);
    }

    /// One frame of the scene's components with the fixed time step.
    void RunFrame(float deltaSeconds = 0.02f) {
        engine::Time::BeginFrame(deltaSeconds);
        engine::SceneRegistry::Get().Update();
        engine::SceneRegistry::Get().EndFrame();
    }

    /// A pointer going down and up at one screen point.
    void Tap(glm::vec2 at, int pointerId = 0) {
        _events.HandlePointer(engine::PointerPhase::Down, pointerId, at);
        _events.HandlePointer(engine::PointerPhase::Up, pointerId, at);
    }

    std::vector<std::string> _journal;
    engine::EventSystem _events;
    engine::ProcessStateGuard _processState;
};

/// A canvas with a row of three 100 x 100 unit buttons A, B and C centred 150 units apart at the
/// middle of the screen; each records what it is sent and counts its clicks.
struct ButtonRow {
    engine::Canvas* Canvas = nullptr;
    std::vector<engine::Button*> Buttons;
    std::vector<int> Clicks;
};

inline ButtonRow BuildButtonRow(engine::Scene& scene, std::vector<std::string>& journal) {
    ButtonRow row;
    row.Canvas = &engine::CreateCanvas(scene, "Canvas");
    row.Clicks.assign(3, 0);
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        engine::Button& button = engine::CreateButton(
            scene, names[i], row.Canvas->GetUiRect(),
            engine::RectPlacement::At({0.5f, 0.5f}, {150.0f * static_cast<float>(i - 1), 0.0f},
                                      {100.0f, 100.0f}),
            glm::vec4(1.0f));
        button.GetSceneObject().AddComponent<PointerRecorder>(journal);
        row.Buttons.push_back(&button);
    }
    for (int i = 0; i < 3; ++i) {
        int* clicks = &row.Clicks[static_cast<size_t>(i)];
        row.Buttons[static_cast<size_t>(i)]->GetClicks().Subscribe(
            [clicks](const engine::Click&) { ++*clicks; });
    }
    engine::UpdateCanvases();
    return row;
}

} // namespace testing_support
