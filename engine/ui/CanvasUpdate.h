#pragma once

namespace engine {

/// Brings every root canvas up to date with the screen and its camera, then lays out the layout
/// groups below it, parents before children. The event system runs it before it routes pointer
/// events, and the draw-list builder before it builds, so both see the same layout. Main thread.
void UpdateCanvases();

} // namespace engine
