#pragma once

namespace engine {

/// Marks a template entity: skipped by every selection (unless it asks for templates) and used
/// only to be instantiated. Instantiating copies every component except this mark.
struct TemplateMark {};

/// Marks a disabled entity: skipped by every selection (unless it asks for disabled entities),
/// still reachable through lookups by entity.
struct DisabledMark {};

} // namespace engine
