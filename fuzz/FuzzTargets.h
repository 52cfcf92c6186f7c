#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

/// One fuzz input each: the bytes go to the code that reads outside input, which must refuse what
/// it cannot use without crashing, hanging or allocating without bound. Each returns 0, as
/// libFuzzer wants; the same functions replay the corpus and the findings in the plain tests.

/// The bytes are a stage file, beside a good stage list and a good 4x4 mask.
int StageJson(const uint8_t* data, size_t size);

/// The bytes are the stage list, beside a good stage file and its mask.
int StagesList(const uint8_t* data, size_t size);

/// The bytes are a stage's mask PNG, named by a stage file sized as the PNG's header says.
int StagePng(const uint8_t* data, size_t size);

/// The bytes are a font file: opened and, where it opens, baked into a small atlas.
int Font(const uint8_t* data, size_t size);

/// The bytes are a preferences file: parsed and, where they parse, saved and read back the same.
int PreferencesFile(const uint8_t* data, size_t size);

/// The bytes are an input script.
int InputScript(const uint8_t* data, size_t size);

/// The bytes are command-line arguments, separated by NUL bytes.
int CommandLine(const uint8_t* data, size_t size);

} // namespace fuzz
