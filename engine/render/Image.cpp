/*
 * Holds RGBA pixels in memory and converts them from and to image files with stb_image. Decoding
 * expands its input to four channels, so the pixel access and the PNG encoder can rely on one
 * tightly packed layout. WritePng encodes fully in memory before it writes, so an image that
 * cannot be encoded never reaches the file.
 */
#include "engine/render/Image.h"

#include "engine/core/Assert.h"
#include "engine/core/Files.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <limits>

namespace engine {

namespace {

constexpr int CHANNELS = 4;

// Write callback for stb: context is the output vector. It appends, so the result is right even if
// the data arrives in several pieces.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Image Image::Filled(int width, int height, glm::u8vec4 color) {
    Image image;
    image.Width = width;
    image.Height = height;
    // The cast comes first so that the whole product is computed in size_t; in int, a large image
    // could overflow.
    image.Pixels.resize(static_cast<size_t>(width) * height * CHANNELS);
    for (size_t i = 0; i < image.Pixels.size(); i += CHANNELS) {
        image.Pixels[i] = color.r;
        image.Pixels[i + 1] = color.g;
        image.Pixels[i + 2] = color.b;
        image.Pixels[i + 3] = color.a;
    }
    return image;
}

glm::u8vec4 Image::At(int x, int y) const {
    Expect(x >= 0 && y >= 0 && x < Width && y < Height, "Image::At outside the image");
    // Rows are packed without padding: in an image 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1)
    // * 4 = 36.
    const size_t i = (static_cast<size_t>(y) * Width + x) * CHANNELS;
    return {Pixels[i], Pixels[i + 1], Pixels[i + 2], Pixels[i + 3]};
}

void Image::Set(int x, int y, glm::u8vec4 color) {
    Expect(x >= 0 && y >= 0 && x < Width && y < Height, "Image::Set outside the image");
    const size_t i = (static_cast<size_t>(y) * Width + x) * CHANNELS;
    Pixels[i] = color.r;
    Pixels[i + 1] = color.g;
    Pixels[i + 2] = color.b;
    Pixels[i + 3] = color.a;
}

Result<Image> DecodeImage(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return Error("cannot decode an image from no bytes");
    }
    // stb takes the length as an int, so a larger size must be refused before the cast below.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return Error("cannot decode an image of {} bytes: too large", bytes.size());
    }
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
    // Asking for CHANNELS makes stb convert to RGBA whatever the file holds; channelsInFile
    // reports the original count and is not used further.
    stbi_uc* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                             &height, &channelsInFile, CHANNELS);
    if (decoded == nullptr) {
        return Error("cannot decode the image: {}", stbi_failure_reason());
    }
    Image image;
    image.Width = width;
    image.Height = height;
    // Copies the pixels because stb allocated the buffer, which has to go back through
    // stbi_image_free.
    image.Pixels.assign(decoded, decoded + static_cast<size_t>(width) * height * CHANNELS);
    stbi_image_free(decoded);
    return image;
}

Result<std::vector<uint8_t>> EncodePng(const Image& image) {
    if (image.IsEmpty()) {
        return Error("cannot encode an empty image ({}x{}) as PNG", image.Width, image.Height);
    }
    std::vector<uint8_t> out;
    // The last argument is the stride in bytes from one row to the next: 40 for an image 10 wide.
    const int ok = stbi_write_png_to_func(AppendBytes, &out, image.Width, image.Height, CHANNELS,
                                          image.Pixels.data(), image.Width * CHANNELS);
    if (ok == 0) {
        return Error("cannot encode the {}x{} image as PNG", image.Width, image.Height);
    }
    return out;
}

Result<void> WritePng(const std::filesystem::path& path, const Image& image) {
    Result<std::vector<uint8_t>> png = EncodePng(image);
    if (!png) {
        // EncodePng does not know the path, so it is put in front of the message here.
        return Error("{}: {}", path.string(), png.Error().Message);
    }
    return WriteFile(path, *png);
}

} // namespace engine
