/*
 * Checks that a texture takes its size and pixels from encoded image bytes, by a round trip
 * through the PNG encoder, and that it keeps its size when decoding fails.
 */
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

namespace {

TEST(Texture, LoadImageTakesThePicturesSizeAndPixels) {
    engine::Image picture = engine::Image::Filled(5, 3, {10, 20, 30, 255});
    // The odd pixel sits in a corner, so a flip of rows or columns would show.
    picture.Set(4, 0, {200, 100, 50, 128});
    const auto png = engine::EncodePng(picture);
    ASSERT_TRUE(png);

    engine::Texture texture(0, 0); // as the library's loader makes it, sized by the decoder
    ASSERT_TRUE(texture.LoadImage(*png));
    EXPECT_EQ(texture.GetSize(), glm::ivec2(5, 3));
    EXPECT_EQ(texture.GetImage().At(4, 0), glm::u8vec4(200, 100, 50, 128));
    EXPECT_EQ(texture.GetImage().At(0, 2), glm::u8vec4(10, 20, 30, 255));
}

TEST(Texture, UndecodableBytesLeaveTheTextureAsItWas) {
    engine::Texture texture(2, 2);
    const uint8_t notAnImage[] = {'h', 'e', 'l', 'l', 'o'};
    const auto loaded = texture.LoadImage(notAnImage);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.Error().Message.starts_with("cannot decode the image"));
    EXPECT_EQ(texture.GetSize(), glm::ivec2(2, 2));
}

} // namespace
