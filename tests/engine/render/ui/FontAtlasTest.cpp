/*
 * Checks font loading and glyph atlas baking with two kinds of input: the default font file, and a
 * tiny font built in memory whose fields a test can alter. The fixture shares one loaded face and
 * bakes it at several sizes to check metrics, character coverage and the texels under a glyph.
 * BAD_FONTS pairs a function that builds a damaged font with the start of the message it must
 * cause, and one parameterised test passes each to FontFace::FromBytes. In the tiny font glyph 1
 * is the square and glyph 2 a composite that uses it, which is why the table's entries alter those
 * two.
 */
#include "engine/render/ui/FontAtlas.h"

#include "engine/core/Files.h"
#include "engine/render/ui/CanvasDrawing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/TestFolder.h"
#include "tests/engine/render/ui/TinyFont.h"

namespace {

using testing_support::TinyFont;
using Bytes = std::vector<uint8_t>;

// The default face, read once for the whole suite.
class FontAtlasTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto face = engine::FontFace::Load(engine::CanvasDrawing::FindDefaultFontFile());
        ASSERT_TRUE(face) << face.Error().Message;
        Face = std::move(*face);
    }

    static void TearDownTestSuite() { Face.reset(); }

    static std::unique_ptr<engine::FontAtlas> Bake(float pixelSize) {
        // The check below is EXPECT because ASSERT needs a function that returns void. On failure
        // the caller gets null, so a test has to assert on the result before it uses it.
        auto atlas = engine::FontAtlas::Bake(*Face, pixelSize, {7});
        EXPECT_TRUE(atlas) << atlas.Error().Message;
        return atlas ? std::move(*atlas) : nullptr;
    }

    // Quad coordinates run upwards from the baseline, so the difference of the two y values is the
    // height in pixels.
    static float HeightOf(const engine::UiGlyph& glyph) {
        return glyph.QuadMax.y - glyph.QuadMin.y;
    }

    // Static because SetUpTestSuite runs before any test object exists. FontAtlasSizes counts as a
    // suite of its own, so the face is loaded and released for it as well.
    static inline std::unique_ptr<engine::FontFace> Face;
};

class FontAtlasSizes : public FontAtlasTest, public testing::WithParamInterface<float> {};

TEST_P(FontAtlasSizes, MetricsScaleWithTheEmSize) {
    const float size = GetParam();
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(size);
    ASSERT_NE(atlas, nullptr);
    const engine::UiGlyph* h = atlas->FindGlyph(U'H');
    const engine::UiGlyph* x = atlas->FindGlyph(U'x');
    const engine::UiGlyph* p = atlas->FindGlyph(U'p');
    ASSERT_TRUE(h && x && p);
    // Capitals stand on the baseline, 0.73 em tall (a 32-pixel "H" is 23 pixels); the box may
    // carry up to a pixel of filter margin.
    EXPECT_NEAR(h->QuadMin.y, 0.0f, 1.0f);
    // The margin is a fixed pixel whatever the size: 8.7 is expected at size 12 and 46.7 at size
    // 64, so the largest size is the strictest check of the ratio.
    EXPECT_NEAR(HeightOf(*h), 0.729f * size, 1.0f);
    EXPECT_LT(HeightOf(*x), HeightOf(*h));
    EXPECT_LT(p->QuadMin.y, -0.15f * size); // the descender reaches below the baseline
    EXPECT_GT(atlas->GetAscent(), h->QuadMax.y - 1.0f);
    EXPECT_LT(atlas->GetDescent(), 0.0f);
    EXPECT_GT(h->Advance, 0.6f * size);
    EXPECT_LT(h->Advance, 1.0f * size);
}

INSTANTIATE_TEST_SUITE_P(Pixels, FontAtlasSizes, testing::Values(12.0f, 32.0f, 64.0f),
                         [](const auto& tested) { return std::to_string(int(tested.param)); });

TEST_F(FontAtlasTest, SpacesAdvanceAndDrawNothing) {
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(32.0f);
    ASSERT_NE(atlas, nullptr);
    const engine::UiGlyph* space = atlas->FindGlyph(U' ');
    // A space still needs a glyph entry, since its advance is stored there; an empty quad is what
    // keeps it from drawing.
    ASSERT_NE(space, nullptr);
    EXPECT_GT(space->Advance, 5.0f);
    EXPECT_EQ(space->QuadMin, space->QuadMax);
}

TEST_F(FontAtlasTest, KnowsAccentsAndPunctuationButNotEveryScript) {
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(20.0f);
    ASSERT_NE(atlas, nullptr);
    for (const char32_t c : {U'é', U'Ü', U'ß', U'€', U'…', U'—', U'\uFFFD'}) {
        // The cast makes a failure print the code point as a number, such as 233 for é.
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_NE(atlas->FindGlyph(c), nullptr);
    }
    EXPECT_EQ(atlas->FindGlyph(U'\u4E2D'), nullptr); // a CJK ideograph: not in the atlas
}

// The atlas's texels under a glyph's box are the glyph, the right way up: an "L" has ink at the
// top of its stem and along its foot, and none at its top right.
TEST_F(FontAtlasTest, GlyphBoxesPointAtTheirPixelsTheRightWayUp) {
    const std::unique_ptr<engine::FontAtlas> atlas = Bake(48.0f);
    ASSERT_NE(atlas, nullptr);
    const engine::UiGlyph* l = atlas->FindGlyph(U'L');
    ASSERT_NE(l, nullptr);
    const engine::Image& image = atlas->GetAtlasTexture()->GetImage();
    const auto coverage = [&](float u, float v) {
        // u, v: 0..1 across the glyph's box, v up; the image's rows go down.
        const glm::vec2 uv = l->UvMin + (l->UvMax - l->UvMin) * glm::vec2(u, v);
        const int x = static_cast<int>(uv.x * static_cast<float>(image.Width));
        // Texture v runs up while image rows run down, so v is flipped: in an image 256 rows high,
        // a v of 0.75 reads row 64.
        const int y = static_cast<int>((1.0f - uv.y) * static_cast<float>(image.Height));
        return image.At(x, y).a;
    };
    EXPECT_GT(coverage(0.25f, 0.85f), 200);                   // the stem, near its top
    EXPECT_GT(coverage(0.85f, 0.12f), 200);                   // the foot, near its end
    EXPECT_LT(coverage(0.85f, 0.85f), 20);                    // the open top right
    // Empty texels are white as well, so filtering between ink and an empty neighbour changes the
    // alpha alone and does not darken a glyph's edge.
    EXPECT_EQ(image.At(0, 0), glm::u8vec4(255, 255, 255, 0)); // white ink, coverage in alpha
}

TEST_F(FontAtlasTest, LoadNamesTheFileThatIsNoFont) {
    const testing_support::TestFolder folder;
    const std::filesystem::path path = folder / "notes.ttf";
    ASSERT_TRUE(engine::WriteFile(path, "these are notes, not a font"));
    const auto face = engine::FontFace::Load(path);
    ASSERT_FALSE(face);
    EXPECT_EQ(face.Error().Message, path.string() + ": not a TrueType or OpenType font file");
    const auto missing = engine::FontFace::Load(folder / "missing.ttf");
    ASSERT_FALSE(missing);
    // Here the check is only that the message names the file, not how it words the failure.
    EXPECT_NE(missing.Error().Message.find("missing.ttf"), std::string::npos);
}

// Where a table's directory record starts in a built font.
size_t RecordOf(const Bytes& font, const char* tag) {
    // The table count is a big-endian 16-bit number at byte 4. The records follow the 12 byte
    // header at 16 bytes each, so with three tables the loop looks at 12, 28 and 44.
    const size_t count = size_t{font[4]} << 8 | font[5];
    for (size_t record = 12; record < 12 + 16 * count; record += 16) {
        if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(record))) {
            return record;
        }
    }
    // The failure is recorded against the running test, and the 0 only lets the caller carry on to
    // its end.
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

Bytes ShippedFont() {
    return *engine::ReadFileBytes(engine::CanvasDrawing::FindDefaultFontFile());
}

TEST(FontFace, TinyFontDrawsItsSquareAndItsComposite) {
    auto face = engine::FontFace::FromBytes("tiny.ttf", TinyFont().Build());
    ASSERT_TRUE(face) << face.Error().Message;
    EXPECT_TRUE((*face)->HasGlyph(U'A'));
    EXPECT_TRUE((*face)->HasGlyph(U'B'));
    EXPECT_FALSE((*face)->HasGlyph(U'C'));
    auto atlas = engine::FontAtlas::Bake(**face, 40.0f, {3});
    ASSERT_TRUE(atlas) << atlas.Error().Message;
    const engine::UiGlyph* square = (*atlas)->FindGlyph(U'A');
    const engine::UiGlyph* composite = (*atlas)->FindGlyph(U'B');
    ASSERT_TRUE(square && composite);
    // The square is 0.7 em tall, so 28 pixels at size 40; two pixels are allowed for rounding and
    // filter margin.
    EXPECT_NEAR(square->QuadMax.y - square->QuadMin.y, 0.7f * 40.0f, 2.0f);
    // The composite draws the same square, so its box must match in size exactly. Its position is
    // not compared.
    EXPECT_EQ(composite->QuadMax - composite->QuadMin, square->QuadMax - square->QuadMin);
}

// Make is a function so that the bytes are built inside the running test and not while the table
// is initialised, where a failure could not be tied to a test. Reason is matched as a prefix and
// may stop early.
struct BadFont {
    const char* Name;
    std::function<Bytes()> Make;
    const char* Reason; // what the message says after the file's name
};

// Fonts damaged the way a truncated download, a bad tool or a hostile tester damages them: each
// is refused with one message before the rasteriser reads a byte of it.
const BadFont BAD_FONTS[] = {
    {"ShippedFontCutTo2000Bytes",
     [] {
         Bytes font = ShippedFont();
         // The directory at the front survives the cut, but table data beyond byte 2000 is gone.
         // The expected message stops before the table's name, since that depends on the shipped
         // font.
         font.resize(2000);
         return font;
     },
     "a damaged or unsupported font file: table '"},
    {"TableOffsetPastTheEnd",
     [] {
         Bytes font = TinyFont().Build();
         // Bytes 8 to 11 of a record are the table's offset. A 1 in the upper half moves the table
         // to 65536 or beyond, past the end of this small font.
         TinyFont::Set16(font, RecordOf(font, "glyf") + 8, 0x0001);
         return font;
     },
     "a damaged or unsupported font file: table 'glyf' runs past the end of the file"},
    {"TableLengthWrapsAround",
     [] {
         Bytes font = TinyFont().Build();
         // Bytes 12 to 15 are the length, here 0xFFFFFFF0. Added to an offset in 32 bits it would
         // wrap round: 0x100 plus this gives 0xF0, which looks like it fits.
         TinyFont::Set16(font, RecordOf(font, "loca") + 12, 0xFFFF);
         TinyFont::Set16(font, RecordOf(font, "loca") + 14, 0xFFF0);
         return font;
     },
     "a damaged or unsupported font file: table 'loca' runs past the end of the file"},
    {"DirectoryPastTheEnd",
     [] {
         Bytes font = TinyFont().Build();
         // This is the table count. At 16 bytes a record, 65535 of them would need about a
         // megabyte.
         TinyFont::Set16(font, 4, 0xFFFF);
         return font;
     },
     "a damaged or unsupported font file: its table directory runs past the end of the file"},
    {"CffOutlines",
     [] {
         Bytes font = TinyFont().Build();
         // Only the four byte signature changes; OTTO marks a font with CFF outlines, so the
         // refusal must come from the signature alone.
         std::copy_n("OTTO", 4, font.begin());
         return font;
     },
     "not a TrueType or OpenType font file"},
    {"NoOutlines",
     [] {
         TinyFont tiny;
         tiny.Dropped = {"glyf"};
         return tiny.Build();
     },
     "a damaged or unsupported font file: it has no 'glyf' table (only TrueType outlines are "
     "drawn)"},
    {"HeaderTooShort",
     [] {
         TinyFont tiny;
         // A full 'head' table is 54 bytes long, so fields such as the em size can be cut off
         // while the table itself still lies within the file.
         tiny.Replaced["head"] = Bytes(20, 0);
         return tiny.Build();
     },
     "a damaged or unsupported font file: its 'head' table is too short"},
    {"EmSquareOfZero",
     [] {
         TinyFont tiny;
         // Glyph scaling divides by this number, so zero has to be refused before any size is
         // worked out.
         tiny.UnitsPerEm = 0;
         return tiny.Build();
     },
     "a damaged or unsupported font file: its em square of 0 units is outside 16 to 16384"},
    {"NoHorizontalMetrics",
     [] {
         TinyFont tiny;
         // Glyphs beyond the long metrics reuse the last one's advance, so with none there is no
         // advance to reuse.
         tiny.LongMetrics = 0;
         return tiny.Build();
     },
     "a damaged or unsupported font file: its glyph count or metrics count is out of range"},
    {"MetricsShorterThanTheGlyphs",
     [] {
         TinyFont tiny;
         // A long metric takes four bytes, so these eight hold two.
         tiny.Replaced["hmtx"] = Bytes(8, 0);
         return tiny.Build();
     },
     "a damaged or unsupported font file: its 'hmtx' table is shorter than its glyphs need"},
    {"GlyphPastItsTable",
     [] {
         TinyFont tiny;
         Bytes loca;
         // A glyph's outline runs from its own entry to the next one. The two equal entries make
         // glyph 0 empty, which is allowed, while 4000 lies past the end of the table.
         for (const uint32_t at : {0u, 0u, 40u, 4000u}) {
             TinyFont::Put32(loca, at);
         }
         tiny.Replaced["loca"] = loca;
         return tiny.Build();
     },
     "a damaged or unsupported font file: glyph 3 lies outside the 'glyf' table"},
    {"OutlineClaimsMorePointsThanItHolds",
     [] {
         TinyFont tiny;
         // Byte 10, right after the glyph header, holds the last point index of the first contour.
         // A value of 5000 claims 5001 points.
         TinyFont::Set16(tiny.Glyphs[1], 10, 5000);
         return tiny.Build();
     },
     "a damaged or unsupported font file: the outline of glyph 1 runs past its end"},
    {"LastContourStartsOffTheCurve",
     [] {
         // Two contours, the second only point 3, off the curve: the rasteriser reads the point
         // after it, past the outline (found by the font fuzzer).
         TinyFont tiny;
         TinyFont::Bytes square = TinyFont::Square();
         TinyFont::Set16(square, 0, 2);
         square.insert(square.begin() + 10, {0, 2}); // contour 1 ends at point 2, contour 2 at 3
         // The index skips the 10 byte header, two contour ends of two bytes, the two byte
         // instruction length and the flags of points 0 to 2, which comes to byte 19.
         square[10 + 4 + 2 + 3] = 0x00;              // point 3's flags: off the curve
         tiny.Glyphs[1] = square;
         return tiny.Build();
     },
     "a damaged or unsupported font file: the outline of glyph 1 ends on a contour that starts off "
     "the curve"},
    {"OutlineWithHugeInstructions",
     [] {
         TinyFont tiny;
         // With one contour end at byte 10, byte 12 holds the instruction length. It claims 65535
         // bytes of instructions before the flags.
         TinyFont::Set16(tiny.Glyphs[1], 12, 0xFFFF);
         return tiny.Build();
     },
     "a damaged or unsupported font file: the outline of glyph 1 runs past its end"},
    {"GlyphBoxInsideOut",
     [] {
         TinyFont tiny;
         TinyFont::Set16(tiny.Glyphs[1], 2, 900); // xMin past xMax
         return tiny.Build();
     },
     "a damaged or unsupported font file: glyph 1 has a bounding box turned inside out"},
    {"CompositeContainsItself",
     [] {
         TinyFont tiny;
         tiny.Glyphs[2] = TinyFont::Composite({1, 2});
         return tiny.Build();
     },
     "a damaged or unsupported font file: composite glyph 2 contains itself"},
    {"CompositesInACircle",
     [] {
         TinyFont tiny;
         // Neither glyph names itself, so comparing a part with its direct parent would miss this.
         // The check has to know the whole path: 2, then 3, then 2 again.
         tiny.Glyphs[2] = TinyFont::Composite({3});
         tiny.Glyphs.push_back(TinyFont::Composite({2}));
         return tiny.Build();
     },
     "a damaged or unsupported font file: composite glyph 2 contains itself"},
    {"CompositeOfAMissingGlyph",
     [] {
         TinyFont tiny;
         tiny.Glyphs[2] = TinyFont::Composite({7});
         return tiny.Build();
     },
     "a damaged or unsupported font file: composite glyph 2 names glyph 7, which it does not "
     "have"},
    {"CompositeOfTheLastGlyphId",
     [] {
         TinyFont tiny;
         // Finding where a glyph ends takes the id plus one, which for 65535 wraps to 0 in 16
         // bits.
         tiny.Glyphs[2] = TinyFont::Composite({0xFFFF});
         return tiny.Build();
     },
     "a damaged or unsupported font file: composite glyph 2 names glyph 65535, which it does not "
     "have"},
    {"CompositeMovedPastTheCoordinates",
     [] {
         // The square, moved 32,500 units right: its right edge lands past 32,767 (found by the
         // font fuzzer: the rasteriser's conversion back to 16 bits was undefined).
         TinyFont tiny;
         TinyFont::Bytes composite = TinyFont::Composite({1});
         // The 10 byte header, the flags and the part's glyph id come first, so byte 14 is the
         // part's x offset.
         TinyFont::Set16(composite, 14, 32500);
         tiny.Glyphs[2] = composite;
         return tiny.Build();
     },
     "a damaged or unsupported font file: composite glyph 2 places glyph 1 beyond the coordinates "
     "an outline can hold"},
    {"CompositeMatchingPoints",
     [] {
         TinyFont tiny;
         // The flags keep 16-bit arguments but leave out 0x0002, the bit that makes them x and y
         // offsets. Without it they are point numbers to be matched.
         tiny.Glyphs[2] = TinyFont::Composite({1}, 0x0001);
         return tiny.Build();
     },
     "a damaged or unsupported font file: composite glyph 2 places a part by matching points"},
    {"CompositeCutShort",
     [] {
         TinyFont tiny;
         // Fourteen bytes keep the header, the flags and the glyph id, and end just before the
         // offsets.
         tiny.Glyphs[2].resize(14);
         return tiny.Build();
     },
     "a damaged or unsupported font file: composite glyph 2 runs past its end"},
    {"CompositesThatMultiply",
     [] {
         // Each level draws the one below 64 times: the square's few points become millions.
         TinyFont tiny;
         for (int level = 2; level <= 5; ++level) {
             // The parentheses matter: they make 64 equal entries, where braces would make a list
             // of two numbers.
             const std::vector<int> parts(64, level - 1);
             // Glyph 2 exists and is replaced, while higher levels are appended, so a level's
             // number is also its glyph id. Glyph 2 draws 64 squares, glyph 3 draws 4096 and glyph
             // 4 draws 262144.
             if (level == 2) {
                 tiny.Glyphs[2] = TinyFont::Composite(parts);
             } else {
                 tiny.Glyphs.push_back(TinyFont::Composite(parts));
             }
         }
         return tiny.Build();
     },
     "a damaged or unsupported font file: glyph 4 expands to more than 1048576 points"},
    {"MapSearchFieldsLie",
     [] {
         TinyFont tiny;
         Bytes map = TinyFont::CharacterMap();
         // The subtable starts at byte 12 and this field is 8 bytes into it. A binary search over
         // the segments takes its first step from it, so a false value could lead outside the
         // table.
         TinyFont::Set16(map, 12 + 8, 0xFFFE); // search range
         tiny.Replaced["cmap"] = map;
         return tiny.Build();
     },
     "a damaged or unsupported font file: its character map's search fields do not match its "
     "segments"},
    {"MapReadsGlyphsPastItsTable",
     [] {
         TinyFont tiny;
         Bytes map = TinyFont::CharacterMap();
         // A range offset counts from its own position, so this one points 32766 bytes further on.
         TinyFont::Set16(map, map.size() - 4, 0x7FFE); // the first segment's range offset
         tiny.Replaced["cmap"] = map;
         return tiny.Build();
     },
     "a damaged or unsupported font file: its character map points past the 'cmap' table"},
    {"MapPastItsTable",
     [] {
         TinyFont tiny;
         Bytes map = TinyFont::CharacterMap();
         // This is the lower half of the 32-bit offset at byte 8, so the subtable would start at
         // byte 256.
         TinyFont::Set16(map, 10, 0x0100); // the subtable's offset
         tiny.Replaced["cmap"] = map;
         return tiny.Build();
     },
     "a damaged or unsupported font file: its character map lies outside the 'cmap' table"},
    {"MapOfManyGroups",
     [] {
         TinyFont tiny;
         Bytes map = TinyFont::CharacterMap();
         map.resize(12);
         // The first number puts 12 in the upper 16 bits, where the format is read. The last
         // claims 16,777,215 groups, at 12 bytes each, though none follow.
         for (const uint32_t v : {12u << 16, 28u, 0u, 0x00FFFFFFu}) { // format 12, ... groups
             TinyFont::Put32(map, v);
         }
         tiny.Replaced["cmap"] = map;
         return tiny.Build();
     },
     "a damaged or unsupported font file: its character map runs past the 'cmap' table"},
    {"MapOfAnUnknownFormat",
     [] {
         TinyFont tiny;
         Bytes map = TinyFont::CharacterMap();
         TinyFont::Set16(map, 12, 14);
         tiny.Replaced["cmap"] = map;
         return tiny.Build();
     },
     "a damaged or unsupported font file: its character map has format 14, which is not read"},
    {"NoUnicodeMap",
     [] {
         TinyFont tiny;
         Bytes map = TinyFont::CharacterMap();
         TinyFont::Set16(map, 4, 1); // a Macintosh map only
         tiny.Replaced["cmap"] = map;
         return tiny.Build();
     },
     "a damaged or unsupported font file: it has no Unicode character map"},
};

class FontFaceRefuses : public testing::TestWithParam<BadFont> {};

TEST_P(FontFaceRefuses, DamagedFontWithOneMessage) {
    const BadFont& c = GetParam();
    const auto face = engine::FontFace::FromBytes("bad.ttf", c.Make());
    ASSERT_FALSE(face);
    // Comparing only the start lets a reason stop early, but the message must still open with the
    // name passed to FromBytes.
    EXPECT_TRUE(face.Error().Message.starts_with(std::string("bad.ttf: ") + c.Reason))
        << face.Error().Message;
}

INSTANTIATE_TEST_SUITE_P(Table, FontFaceRefuses, testing::ValuesIn(BAD_FONTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// A map may name glyph ids the font does not have: those code points are simply not drawn.
TEST(FontFace, MappedIdsPastTheGlyphsAreNotGlyphs) {
    TinyFont tiny;
    Bytes map = TinyFont::CharacterMap();
    // The map ends with two deltas and two range offsets of two bytes each, so 8 from the end is
    // the first segment's delta. The delta is added to the code: 65 + 835 gives glyph 900.
    TinyFont::Set16(map, map.size() - 8, static_cast<uint16_t>(900 - 'A')); // 'A' -> 900
    tiny.Replaced["cmap"] = map;
    auto face = engine::FontFace::FromBytes("tiny.ttf", tiny.Build());
    ASSERT_TRUE(face) << face.Error().Message;
    EXPECT_FALSE((*face)->HasGlyph(U'A'));
    auto atlas = engine::FontAtlas::Bake(**face, 20.0f, {3});
    ASSERT_TRUE(atlas) << atlas.Error().Message;
    EXPECT_EQ((*atlas)->FindGlyph(U'A'), nullptr);
}

TEST(FontFace, LoadRefusesWhatIsNoPlainFile) {
    // This device never reaches an end, so the kind of file has to be checked before reading; a
    // read to the end would not finish.
    const auto device = engine::FontFace::Load("/dev/zero");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.Error().Message, "'/dev/zero' is not a plain file");
}

} // namespace
