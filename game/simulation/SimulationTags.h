#pragma once

namespace game {

// The game's marker components: empty types whose presence alone selects an entity. Each keeps
// the SAVED_NAME that boards saved before the game had a namespace know it by.

/// A sand grain (and the sand templates grains are made from).
struct SunaTag {
    static constexpr const char* SAVED_NAME = "SunaTag";
};

/// The paper that sand sticks to.
struct PaperTag {
    static constexpr const char* SAVED_NAME = "PaperTag";
};

/// An entity that the paper-rotation system turns at a stage's end.
struct PaperRotateTag {
    static constexpr const char* SAVED_NAME = "PaperRotateTag";
};

/// A template entity of the game (beside the engine's own template mark); every instance made
/// from a sand template has it removed.
struct TemplateTag {
    static constexpr const char* SAVED_NAME = "TemplateTag";
};

/// The player-controlled body moved by drag input.
struct PlayerTag {
    static constexpr const char* SAVED_NAME = "PlayerTag";
};

/// An item that a player collects by touching it.
struct ItemTag {
    static constexpr const char* SAVED_NAME = "ItemTag";
};

/// An entity that chases the target named in its ChaserData.
struct ChaserTag {
    static constexpr const char* SAVED_NAME = "ChaserTag";
};

/// A physics body whose motion is locked to the plane z = 0.
struct PhysicsFixZTag {
    static constexpr const char* SAVED_NAME = "PhysicsFixZTag";
};

} // namespace game
