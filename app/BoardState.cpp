/*
 * Writes the open game scene into one byte buffer and puts such a buffer back. The layout is a
 * mark, the random state and two counts, then three sections behind their sizes: play state,
 * entity world, physics world. CaptureBoard and RestoreBoard must go through it in the same order,
 * so a change to one needs the same change in the other. Restoring checks the framing of the whole
 * buffer before it changes the scene, then applies the two worlds ahead of the play state.
 */
#include "app/BoardState.h"

#include "app/GameLoop.h"
#include "engine/core/Random.h"
#include "engine/ecs/StateStream.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/ExportPhysicsWorldSystem.h"
#include "engine/scene/SceneRegistry.h"
#include "game/interaction/ColorButtons.h"
#include "game/simulation/InitStageSystem.h"
#include "game/state/DataInstance.h"

#include <cstring>

using namespace game;

namespace app {

namespace {

constexpr uint32_t BOARD_MARK = 0x44524f42; // "BORD"

// Borrowed pointers into the open scene; none is null once FindParts has succeeded.
struct Parts {
    engine::World* World = nullptr;
    engine::BuildPhysicsWorldSystem* Physics = nullptr;
    DataInstance* Data = nullptr;
};

engine::Result<Parts> FindParts(GameLoop& loop) {
    Parts parts;
    parts.World = loop.GetEntityWorld();
    parts.Data = engine::SceneRegistry::Get().FindFirstObjectOfType<DataInstance>();
    if (parts.World == nullptr || parts.Data == nullptr) {
        return engine::Error("no game scene is open");
    }
    parts.Physics = parts.World->GetSystem<engine::BuildPhysicsWorldSystem>();
    if (parts.Physics == nullptr) {
        return engine::Error("the game scene has no physics");
    }
    return parts;
}

// Appends a section by its writer, behind its size.
template <class Write>
void PutSection(std::vector<uint8_t>& board, Write&& write) {
    // An offset and not a pointer, since write may make the buffer reallocate; write must only
    // append. With 40 bytes already there, the size takes bytes 40 to 47 and a section of 100
    // bytes ends at 148, so 148 - 40 - 8 = 100 is filled in afterwards.
    const size_t at = board.size();
    board.resize(at + sizeof(uint64_t));
    write(board);
    const auto size = static_cast<uint64_t>(board.size() - at - sizeof(uint64_t));
    std::memcpy(board.data() + at, &size, sizeof(size));
}

// The next section of the board, in place; empty (and the reader failed) when cut short.
std::span<const uint8_t> GetSection(engine::StateReader& in, std::span<const uint8_t> board) {
    const auto size = in.Get<uint64_t>();
    // A size larger than what is left would take the skip and the subspan past the board's end.
    // RestoreBoard asks the reader once, after the last section.
    if (!in.IsGood() || size > in.GetRemaining()) {
        in.Fail();
        return {};
    }
    // The reader must run over this same board: with 148 bytes in all and 100 left, the section
    // starts at 48.
    const size_t at = board.size() - in.GetRemaining();
    in.Bytes().Skip(static_cast<size_t>(size));
    return board.subspan(at, static_cast<size_t>(size));
}

// The colour buttons show the restored colour as chosen.
void SelectColourButton(int32_t index) {
    auto* buttons = engine::SceneRegistry::Get().FindFirstObjectOfType<ColorButtons>();
    if (buttons != nullptr) {
        buttons->Choose(index);
    }
}

} // namespace

engine::Result<void> CaptureBoard(GameLoop& loop, std::vector<uint8_t>& board) {
    engine::Result<Parts> parts = FindParts(loop);
    if (!parts) {
        return parts.Error();
    }
    // The frame's event readers may still run on workers.
    parts->Physics->GetSimulation().Complete();
    board.clear();
    engine::StateWriter out(board);
    out.Put(BOARD_MARK);
    out.Put(engine::Random::Shared().GetState());
    const GrainCounts counts = loop.GetGrainStats().GetCounts();
    out.Put(static_cast<int32_t>(counts.Made));
    out.Put(static_cast<int32_t>(counts.Destroyed));
    PutSection(board, [&parts](std::vector<uint8_t>& into) {
        engine::StateWriter writer(into);
        parts->Data->SaveState(writer);
    });
    // PutSection drops what the writer returns, so the result is carried out through this
    // variable. On failure the buffer holds an unfinished board that must not be used.
    engine::Result<void> world = engine::Ok();
    PutSection(board, [&parts, &world](std::vector<uint8_t>& into) {
        world = parts->World->SaveState(into);
    });
    if (!world) {
        return engine::Error("the entity world cannot be saved: {}", world.Error().Message);
    }
    PutSection(board, [&parts](std::vector<uint8_t>& into) {
        parts->Physics->GetPhysicsWorld().SaveState(into);
    });
    return engine::Ok();
}

engine::Result<void> RestoreBoard(GameLoop& loop, std::span<const uint8_t> board) {
    engine::Result<Parts> parts = FindParts(loop);
    if (!parts) {
        return parts.Error();
    }
    engine::StateReader in(board);
    if (in.Get<uint32_t>() != BOARD_MARK) {
        return engine::Error("not a saved board");
    }
    const auto random = in.Get<engine::RandomState>();
    const auto made = in.Get<int32_t>();
    const auto destroyed = in.Get<int32_t>();
    const std::span<const uint8_t> data = GetSection(in, board);
    const std::span<const uint8_t> world = GetSection(in, board);
    const std::span<const uint8_t> physics = GetSection(in, board);
    // The last point at which an error leaves the scene untouched. Left-over bytes are refused
    // like missing ones, as either means that the layout is not the one read here.
    if (!in.IsGood() || !in.IsAtEnd() || made < 0 || destroyed < 0) {
        return engine::Error("the board is cut short or has bytes after its end");
    }
    parts->Physics->GetSimulation().Complete();
    if (engine::Result<void> restored = parts->World->RestoreState(world); !restored) {
        return engine::Error("the entity world: {}", restored.Error().Message);
    }
    engine::PhysicsWorld& physicsWorld = parts->Physics->GetPhysicsWorld();
    if (engine::Result<void> restored = physicsWorld.RestoreState(physics); !restored) {
        return engine::Error("the physics world: {}", restored.Error().Message);
    }
    // The build system takes the export's writes as its own, not as news: tell it when they were.
    if (const auto* exporter = parts->World->GetSystem<engine::ExportPhysicsWorldSystem>()) {
        parts->Physics->NoteExportVersion(exporter->GetLastUpdateVersion());
    }
    engine::StateReader dataReader(data);
    if (engine::Result<void> restored = parts->Data->RestoreState(dataReader); !restored) {
        return engine::Error("the play state: {}", restored.Error().Message);
    }
    // Needs the restored world and the restored colours, so it comes after both. A play state that
    // reports NeedInit is passed over.
    if (!parts->Data->NeedInit()) {
        InitStageSystem::ColourTemplates(*parts->World, parts->Data->Data().Colors);
    }
    SelectColourButton(parts->Data->ColorIndex);
    // After the steps above, so that no random number they might draw shifts the restored
    // sequence.
    engine::Random::Shared().SetState(random);
    loop.GetGrainStats().SetCounts(made, destroyed);
    return engine::Ok();
}

} // namespace app
