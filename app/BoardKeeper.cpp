/*
 * Resumes a saved board at start and then decides after each frame whether to save it again. A
 * save copies the scene into _board on the calling thread, and a worker seals that copy and writes
 * it. No lock guards _board: it belongs to the worker from the thread's start until Wait joins it,
 * so a new capture must wait first. A file that could be neither used nor moved sets _blocked,
 * which turns later saves into no-ops.
 */
#include "app/BoardKeeper.h"

#include "app/BoardFile.h"
#include "app/BoardState.h"
#include "app/GameLoop.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/scene/SceneRegistry.h"
#include "game/state/DataInstance.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <variant>

using namespace game;

namespace app {

namespace {

constexpr const char* LOG = "Board";

bool GoesToBackground(const std::vector<engine::InputEvent>& events) {
    for (const engine::InputEvent& event : events) {
        if (const auto* app = std::get_if<engine::AppEvent>(&event)) {
            if (app->State == engine::AppState::Paused
                || app->State == engine::AppState::Unfocused) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

BoardKeeper::BoardKeeper(std::filesystem::path file)
    : _file(std::move(file)) {}

BoardKeeper::~BoardKeeper() {
    Wait();
}

BoardKeeper::Outcome BoardKeeper::Resume(GameLoop& loop) {
    _needsReload = false;
    std::error_code error;
    // The link itself is looked at, not its target: a link that leads nowhere still counts as a
    // file and is dealt with below.
    if (!std::filesystem::exists(std::filesystem::symlink_status(_file, error))) {
        return Outcome::NoFile;
    }
    std::string problem;
    engine::Result<std::vector<uint8_t>> file =
        engine::ReadPlainFileBytes(_file, MAX_BOARD_FILE_BYTES);
    if (!file) {
        problem = file.Error().Message;
    } else if (engine::Result<std::vector<uint8_t>> board = OpenBoard(*file); !board) {
        problem = board.Error().Message;
    } else if (engine::Result<void> restored = RestoreBoard(loop, *board); !restored) {
        problem = fmt::format("the board does not fit this game: {}", restored.Error().Message);
        // Set for any error of RestoreBoard, even one raised before the scene was changed, as the
        // result does not tell them apart.
        _needsReload = true;
    } else {
        engine::LogInfo(LOG, "resumed the board saved in {}", _file.string());
        MakeRoom(board->size());
        return Outcome::Restored;
    }
    engine::Result<std::filesystem::path> aside = SetAside(_file);
    if (!aside) {
        _blocked = true;
        engine::LogWarning(LOG, "{}: {}; {}; starting fresh, and this board is not saved over",
                           _file.string(), problem, aside.Error().Message);
        return Outcome::Refused;
    }
    engine::LogWarning(LOG, "{}: {}; moved to {}, starting fresh", _file.string(), problem,
                       aside->string());
    return Outcome::SetAside;
}

BoardKeeper::Fingerprint BoardKeeper::Take(GameLoop& loop) {
    Fingerprint print;
    const GrainCounts counts = loop.GetGrainStats().GetCounts();
    print.Made = counts.Made;
    print.Destroyed = counts.Destroyed;
    print.Stuck = counts.Stuck;
    if (const auto* data = engine::SceneRegistry::Get().FindFirstObjectOfType<DataInstance>()) {
        print.Stage = data->GetStageIndex();
        print.Color = data->ColorIndex;
        print.End = data->End();
        print.EndInterp = data->EndInterp;
    }
    return print;
}

void BoardKeeper::AfterFrame(const std::vector<engine::InputEvent>& events, float deltaSeconds,
                             GameLoop& loop) {
    if (!loop.IsPaused()) {
        _playSeconds += deltaSeconds;
    }
    const Fingerprint print = Take(loop);
    const bool moving = loop.GetAwakeBodies() > 0; // counted by the frame just run
    // Sticky until a save or the end of the interval, so a change that is undone again still
    // counts. The first frame has nothing to compare with and counts as changed. Moving bodies are
    // asked about separately because they can move without altering a count.
    _changed = _changed || moving || !_last || print != *_last;
    _last = print;
    if (GoesToBackground(events)) {
        // Going to the background saves at once, changed or not. Otherwise a change seen at 12
        // seconds of play waits until 20, and an interval without a change ends without writing.
        Save(loop);
    } else if (_playSeconds >= AUTOSAVE_SECONDS) {
        if (_changed) {
            Save(loop);
        }
        _playSeconds = 0.0f;
        _changed = false;
    }
}

void BoardKeeper::Save(GameLoop& loop) {
    _playSeconds = 0.0f;
    _changed = false;
    if (_blocked) {
        return; // said so once, at Resume
    }
    Wait(); // the worker reads the board's bytes until it is done
    if (engine::Result<void> captured = CaptureBoard(loop, _board); !captured) {
        engine::LogError(LOG, "the board is not saved: {}", captured.Error().Message);
        return;
    }
    // The stage reached survives even a board that cannot be read back.
    if (const auto* data = engine::SceneRegistry::Get().FindFirstObjectOfType<DataInstance>()) {
        engine::StoredPreferences().SetInt("stage", data->GetStageIndex());
    }
    // The thread uses this object's members, so the destructor joins it. The Wait above is needed
    // here too: assigning to a thread that is still joinable ends the program.
    _writer = std::thread([this]() {
        std::string failure;
        engine::Result<std::vector<uint8_t>> sealed = SealBoard(_board);
        if (!sealed) {
            failure = sealed.Error().Message;
        } else if (engine::Result<void> folder = engine::EnsureFolder(_file.parent_path());
                   !folder) {
            failure = folder.Error().Message;
        } else if (engine::Result<void> written = engine::WriteFileAtomically(_file, *sealed);
                   !written) {
            failure = written.Error().Message;
        }
        if (!failure.empty()) {
            engine::LogError(LOG, "the board is not saved: {}", failure);
        }
        // Only after the bytes are sealed, since growing the buffer discards them.
        MakeRoom(_board.size());
    });
}

void BoardKeeper::MakeRoom(size_t size) {
    const size_t wanted = size + size / 4;
    // A board of 100 bytes wants 125: a capacity of 120 is replaced, one of 130 kept.
    if (_board.capacity() >= wanted) {
        return;
    }
    // Touched here, every page of it: the main thread's next capture then takes no page faults.
    // What the buffer held is not kept: a capture starts it afresh.
    std::vector<uint8_t> roomier(wanted);
    roomier.clear();
    _board.swap(roomier);
}

// Does nothing before the first save or when called twice in a row, since a joined thread is no
// longer joinable.
void BoardKeeper::Wait() {
    if (_writer.joinable()) {
        _writer.join();
    }
}

} // namespace app
