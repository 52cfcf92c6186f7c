/*
 * Pins the names under which component types and systems are written into saved boards. Component
 * names are read through the engine's component type information and system names through
 * SavedName, and both are compared with fixed text. A type that is renamed or moved to another
 * namespace must go on giving the old text, or the comparison fails. A second test covers the
 * fallback for a type that has no saved name of its own.
 */
#include "engine/ecs/ComponentType.h"
#include "engine/ecs/TypeName.h"
#include "game/interaction/SunaCounterSystem.h"
#include "game/simulation/ChaserData.h"
#include "game/simulation/ChaserSystem.h"
#include "game/simulation/CoverageSystem.h"
#include "game/simulation/EraseSystem.h"
#include "game/simulation/InitStageSystem.h"
#include "game/simulation/ItemTriggerSystem.h"
#include "game/simulation/PaperRotateSystem.h"
#include "game/simulation/PaperTriggerSystem.h"
#include "game/simulation/PhysicsFixXZSystem.h"
#include "game/simulation/PlayerInputSystem.h"
#include "game/simulation/Rotator.h"
#include "game/simulation/RotatorSystem.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"
#include "game/simulation/SunaSpawnerSystem.h"
#include "game/simulation/SunaStroke.h"
#include "game/simulation/UndoStrokeSystem.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

using namespace game;

namespace {

// Goes from the type to its id and from the id to the registered information, so the test sees the
// name the component registry holds and not one worked out afresh. The result is a view and owns
// no characters.
template <class T>
std::string_view ComponentName() {
    return engine::GetComponentTypeInfo(engine::TypeIdOf<T>()).Name;
}

// A saved board names the entity types and systems it holds; these are the names boards were
// saved with before the game had a namespace, and what a board is saved with still.
TEST(SavedNames, AreTheNamesBoardsWereSavedWithBeforeTheNamespace) {
    // The left side is what the code gives today and the right side is the frozen text. When a
    // class is renamed, change the type on the left and leave the text on the right, since
    // existing boards hold that text. None of the names carries a "game::" prefix, which is what
    // the default naming would add to a type in that namespace.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {ComponentName<SunaTag>(), "SunaTag"},
        {ComponentName<PaperTag>(), "PaperTag"},
        {ComponentName<PaperRotateTag>(), "PaperRotateTag"},
        {ComponentName<TemplateTag>(), "TemplateTag"},
        {ComponentName<PlayerTag>(), "PlayerTag"},
        {ComponentName<ItemTag>(), "ItemTag"},
        {ComponentName<ChaserTag>(), "ChaserTag"},
        {ComponentName<PhysicsFixZTag>(), "PhysicsFixZTag"},
        {ComponentName<SunaSpawner>(), "SunaSpawner"},
        {ComponentName<ChaserData>(), "ChaserData"},
        {ComponentName<Rotator>(), "Rotator"},
        {ComponentName<SunaStroke>(), "SunaStroke"},
        {engine::detail::SavedName<ChaserSystem>(), "ChaserSystem"},
        {engine::detail::SavedName<CoverageSystem>(), "CoverageSystem"},
        {engine::detail::SavedName<EraseSystem>(), "EraseSystem"},
        {engine::detail::SavedName<InitStageSystem>(), "InitStageSystem"},
        {engine::detail::SavedName<ItemTriggerSystem>(), "ItemTriggerSystem"},
        {engine::detail::SavedName<PaperRotateSystem>(), "PaperRotateSystem"},
        {engine::detail::SavedName<PaperTriggerSystem>(), "PaperTriggerSystem"},
        {engine::detail::SavedName<PhysicsFixXZSystem>(), "PhysicsFixXZSystem"},
        {engine::detail::SavedName<PlayerInputSystem>(), "PlayerInputSystem"},
        {engine::detail::SavedName<RotatorSystem>(), "RotatorSystem"},
        {engine::detail::SavedName<SunaCounterSystem>(), "SunaCounterSystem"},
        {engine::detail::SavedName<SunaSpawnerSystem>(), "SunaSpawnerSystem"},
        {engine::detail::SavedName<UndoStrokeSystem>(), "UndoStrokeSystem"},
    };
    // EXPECT lets the loop run on, so one run reports every name that has changed.
    for (const auto& [saved, before] : cases) {
        EXPECT_EQ(saved, before);
    }
}

// A type without a saved name of its own is saved under its full name.
TEST(SavedNames, DefaultToTheFullTypeName) {
    // Entity stands in its own namespace here, so the prefix shows up in the name. This is the
    // form a new type gets if nobody gives it a saved name.
    EXPECT_EQ(engine::detail::SavedName<engine::Entity>(), "engine::Entity");
}

} // namespace
