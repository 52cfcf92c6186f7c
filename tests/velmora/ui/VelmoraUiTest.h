#pragma once

#include "velmora/ui/ScreenUtil.h"

#include "tests/support/ui/UiTestScene.h"

namespace testing_support {

/// The UI test scene, with the library's kept screen size forgotten so each test reads afresh.
class VelmoraUiTest : public testing_support::UiSceneTest {
protected:
    VelmoraUiTest() { velmora::ScreenUtil::ResetCachedSize(); }

    /// An overlay canvas of the given size in canvas units on the current screen.
    engine::Canvas& MakeCanvasOfUnits(glm::vec2 units) {
        return engine::CreateCanvas(_scene, "Canvas", {.ReferenceResolution = units});
    }
};

} // namespace testing_support
