/*
 * Checks making a sprite from a texture, the size helpers and loading a texture from a picture
 * file. Loading gives a Result, which holds either the texture or an error with a message, so a
 * test asserts which one it has before reading it. The loading tests write their input into a test
 * folder first.
 */
#include "velmora/ui/TextureExtension.h"

#include "engine/core/Files.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"
#include "velmora/ui/SpriteExtension.h"
#include "velmora/ui/TextureUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/TestFolder.h"

namespace {

using velmora::SpriteExtension;
using velmora::TextureExtension;

TEST(TextureSprite, CoversTheWholeTextureAroundItsCentre) {
    auto texture = std::make_shared<engine::Texture>(64, 32);
    const engine::Sprite sprite = TextureExtension::CreateSprite(texture);

    EXPECT_EQ(sprite.Texture, texture); // shared, not copied
    EXPECT_EQ(sprite.Rect.X, 0);
    EXPECT_EQ(sprite.Rect.Y, 0);
    EXPECT_EQ(sprite.Rect.Width, 64);
    EXPECT_EQ(sprite.Rect.Height, 32);
    // 100 pixels per unit, centred: 0.64 x 0.32 units around the object's position.
    const engine::Bounds bounds = sprite.GetBounds();
    EXPECT_FLOAT_EQ(bounds.Min.x, -0.32f);
    EXPECT_FLOAT_EQ(bounds.Min.y, -0.16f);
    EXPECT_FLOAT_EQ(bounds.Max.x, 0.32f);
    EXPECT_FLOAT_EQ(bounds.Max.y, 0.16f);
    EXPECT_EQ(TextureExtension::Size(*texture), glm::ivec2(64, 32));
}

TEST(TextureSprite, SizeOfASpriteIsItsWholeTexturesSize) {
    engine::Sprite cut;
    cut.Texture = std::make_shared<engine::Texture>(1024, 512); // an atlas
    // The sprite shows only 64 x 64 pixels, yet the helper answers with the size of the whole
    // texture. A sprite without a texture counts as 0 x 0.
    cut.Rect = {100, 50, 64, 64};
    EXPECT_EQ(SpriteExtension::Size(cut), glm::ivec2(1024, 512));
    EXPECT_EQ(SpriteExtension::Size(engine::Sprite{}), glm::ivec2(0, 0));
}

class TextureLoad : public testing::Test {
protected:
    testing_support::TestFolder _folder;
};

TEST_F(TextureLoad, TakesThePicturesSizeAndPixels) {
    // Width, height and marked corners all differ, so a flipped, mirrored or transposed load would
    // not match. PNG is lossless, so the pixels can be compared exactly, including colours under
    // partial alpha.
    engine::Image picture = engine::Image::Filled(3, 2, {10, 20, 30, 255});
    picture.Set(2, 0, {200, 100, 50, 128}); // top-right
    picture.Set(0, 1, {1, 2, 3, 4});        // bottom-left
    const auto path = _folder / "picture.png";
    ASSERT_TRUE(engine::WritePng(path, picture));

    const velmora::Result<std::unique_ptr<engine::Texture>> loaded =
        velmora::TextureUtil::LoadFromPath(path);

    ASSERT_TRUE(loaded) << loaded.Error().Message;
    EXPECT_EQ((*loaded)->GetSize(), glm::ivec2(3, 2));
    EXPECT_EQ((*loaded)->GetImage().Pixels, picture.Pixels);
}

TEST_F(TextureLoad, RefusesFilesItCannotUseNamingThem) {
    const auto notAPicture = _folder / "notes.png";
    // The name ends in .png but the content is text, so loading has to fail on the content; the
    // other case has no file at all.
    ASSERT_TRUE(engine::WriteFile(notAPicture, std::string_view("these are not pixels")));

    struct Case {
        const char* Name;
        std::filesystem::path Path;
    };

    const Case cases[] = {{"Missing", _folder / "missing.png"}, {"NotAPicture", notAPicture}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto loaded = velmora::TextureUtil::LoadFromPath(c.Path);
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.Error().Message.find(c.Path.string()), std::string::npos)
            << loaded.Error().Message;
    }
}

} // namespace
