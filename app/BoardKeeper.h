#pragma once

#include "engine/core/Result.h"
#include "engine/input/InputEvent.h"

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app {

class GameLoop;

/// Keeps the board of the game scene in one file in the app's data folder: saved when the game
/// goes to the background (pause, focus lost), when it quits, and after every 10 seconds of play in
/// which the board changed; restored at start. Capturing the board is a copy on the main thread;
/// compressing and writing it (atomically) happen on a worker. A file that cannot be used is set
/// aside, never written over, and the game starts fresh. Main thread, except its worker.
class BoardKeeper {
public:
    /// Seconds of play (paused frames do not count) between two saves of a changing board.
    static constexpr float AUTOSAVE_SECONDS = 10.0f;

    /// A keeper of the board in file (folder made on the first save).
    explicit BoardKeeper(std::filesystem::path file);

    /// Waits for the last save to reach the disk.
    ~BoardKeeper();

    BoardKeeper(const BoardKeeper&) = delete;
    BoardKeeper& operator=(const BoardKeeper&) = delete;

    enum class Outcome {
        Restored, // the board goes on from the file
        NoFile,   // there was nothing to resume
        SetAside, // the file could not be used: moved aside, the game starts fresh
        Refused,  // the file could not be used nor moved: kept, and never saved over
    };

    /// Restores the file's board into the game scene just loaded. On anything but Restored the
    /// scene may be half restored when the file passed its checks but did not fit (see
    /// NeedsReload). One log line says what happened to a file that was not used.
    Outcome Resume(GameLoop& loop);

    /// True after a Resume that changed the scene and then failed: load the scene again.
    bool NeedsReload() const { return _needsReload; }

    /// After each frame: saves when the frame took the game to the background, or when
    /// AUTOSAVE_SECONDS of play have passed since the last save and the board changed meanwhile.
    void AfterFrame(const std::vector<engine::InputEvent>& events, float deltaSeconds,
                    GameLoop& loop);

    /// Captures the board now and hands it to the worker (waiting for the previous save first).
    void Save(GameLoop& loop);

    /// Waits until the saves handed to the worker are on disk.
    void Wait();

private:
    // What shows that the board changed: counts and play state, and sand still moving.
    struct Fingerprint {
        int Made = 0;
        int Destroyed = 0;
        int Stuck = 0;
        int Stage = 0;
        int Color = 0;
        bool End = false;
        float EndInterp = 0.0f;

        friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    };

    static Fingerprint Take(GameLoop& loop);

    // Gives the board's buffer room for a quarter more than size, its pages touched. The main
    // thread before the first save, else the worker after writing.
    void MakeRoom(size_t size);

    std::filesystem::path _file;
    bool _blocked = false; // a file that could not be read nor moved is there: never replace it
    bool _needsReload = false;
    float _playSeconds = 0.0f;
    bool _changed = false;
    std::optional<Fingerprint> _last;
    std::vector<uint8_t> _board; // the last board captured; the worker reads it while it writes
    std::thread _writer;
};

} // namespace app
