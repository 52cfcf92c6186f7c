#pragma once

namespace engine {

// Attribute locations shared by every program of the renderer, so one vertex array per mesh
// serves them all. The instance matrix takes four consecutive locations (one per column).
inline constexpr unsigned ATTRIBUTE_POSITION = 0;
inline constexpr unsigned ATTRIBUTE_NORMAL = 1;
inline constexpr unsigned ATTRIBUTE_UV = 2;
inline constexpr unsigned ATTRIBUTE_INSTANCE_MATRIX = 3; // 3, 4, 5, 6
inline constexpr unsigned ATTRIBUTE_INSTANCE_COLOR = 7;

} // namespace engine
