#pragma once

// The game's marker components: empty types whose presence alone selects an entity.

/// A sand grain (and the sand templates grains are made from).
struct SunaTag {};

/// The paper that sand sticks to.
struct PaperTag {};

/// An entity that the paper-rotation system turns at a stage's end.
struct PaperRotateTag {};

/// A template entity of the game (beside the engine's own template mark); every instance made
/// from a sand template has it removed.
struct TemplateTag {};

/// The player-controlled body moved by drag input.
struct PlayerTag {};

/// An item that a player collects by touching it.
struct ItemTag {};

/// An entity that chases the target named in its ChaserData.
struct ChaserTag {};

/// A physics body whose motion is locked to the plane z = 0.
struct PhysicsFixZTag {};
