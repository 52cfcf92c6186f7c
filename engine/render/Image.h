#pragma once

#include "engine/core/Result.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace engine {

/// Pixels in memory: RGBA, 8 bits per channel, rows from the top of the picture down (as image
/// files store them). The renderer's read-backs are turned into this order too.
struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels; // Width * Height * 4 bytes

    static Image Filled(int width, int height, glm::u8vec4 color);

    /// The pixel at (x, y), y counted from the top row.
    glm::u8vec4 At(int x, int y) const;

    void Set(int x, int y, glm::u8vec4 color);

    bool IsEmpty() const { return Width == 0 || Height == 0; }
};

/// Decodes PNG or JPEG bytes (anything stb_image reads) into RGBA.
Result<Image> DecodeImage(std::span<const uint8_t> bytes);

/// Encodes the image as PNG bytes.
Result<std::vector<uint8_t>> EncodePng(const Image& image);

/// Encodes the image as PNG and writes it to the file; the error names the file.
Result<void> WritePng(const std::filesystem::path& path, const Image& image);

} // namespace engine
