/*
 * Refreshes each active root canvas and then walks its rects, applying the active layout groups it
 * meets on the way.
 */
#include "engine/ui/CanvasUpdate.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/UiHierarchy.h"
#include "engine/ui/UiRect.h"

namespace engine {

void UpdateCanvases() {
    for (Canvas* root : Canvas::GetRootCanvases()) {
        // Comes before the walk, so that groups lay out within the canvas's new size instead of
        // that of the previous frame.
        root->Refresh();
        VisitInDrawOrder(root->GetUiRect(), [](UiRect& rect, const UiBranchState&) {
            for (const auto& component : rect.GetSceneObject().GetComponents()) {
                auto* group = dynamic_cast<LayoutGroup*>(component.get());
                if (group != nullptr && group->IsActiveAndEnabled()) {
                    group->ApplyLayout();
                }
            }
        });
    }
}

} // namespace engine
