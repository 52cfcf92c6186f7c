/*
 * Sends noise pictures through the PNG encoder and back through the decoder, then checks that
 * input neither can handle comes back as an error. The noise has a fixed seed, so a failure
 * repeats with the same bytes.
 */
#include "engine/render/Image.h"

#include "engine/core/Random.h"

#include <gtest/gtest.h>

namespace {

// Fills alpha as well as colour with noise, so a swapped channel or a flipped row would show when
// the bytes are compared.
engine::Image NoiseImage(int width, int height, uint64_t seed) {
    engine::RandomGenerator random(seed);
    engine::Image image = engine::Image::Filled(width, height, {0, 0, 0, 0});
    for (uint8_t& byte : image.Pixels) {
        byte = static_cast<uint8_t>(random.NextBelow(256));
    }
    return image;
}

TEST(Png, EncodeThenDecodeGivesTheSamePixels) {
    const struct {
        int Width;
        int Height;
    } sizes[] = {{1, 1}, {7, 3}, {64, 40}};

    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.Width << "x" << size.Height);
        const engine::Image original = NoiseImage(size.Width, size.Height, 11);
        const auto png = engine::EncodePng(original);
        ASSERT_TRUE(png) << png.Error().Message;
        const auto decoded = engine::DecodeImage(*png);
        ASSERT_TRUE(decoded) << decoded.Error().Message;
        EXPECT_EQ(decoded->Width, size.Width);
        EXPECT_EQ(decoded->Height, size.Height);
        EXPECT_EQ(decoded->Pixels, original.Pixels); // alpha included, rows in the same order
    }
}

TEST(Png, RefusesWhatItCannotHandle) {
    // Begins as a PNG signature does, but its last four bytes are not the signature's, so it is no
    // valid PNG.
    const uint8_t garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};
    const auto decoded = engine::DecodeImage(garbage);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.Error().Message.starts_with("cannot decode the image"))
        << decoded.Error().Message;
    EXPECT_FALSE(engine::DecodeImage({}));
    const auto encoded = engine::EncodePng(engine::Image{});
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.Error().Message, "cannot encode an empty image (0x0) as PNG");
}

} // namespace
