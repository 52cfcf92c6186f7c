/*
 * Tests loading a folder of stages, made up of a list file, one JSON file per stage and one PNG
 * mask per stage. StageFolder builds a small valid folder, a case damages it, and
 * StageLoader::Load must then refuse it with an exact message or message prefix. Other tests load
 * valid folders and check how mask pixels become glue cells. The helpers at the top write PNG
 * files, one through stb and one byte by byte for palette images that stb does not write. Loaded
 * stages go into the shared AssetStore, which is why the fixture holds a ProcessStateGuard and one
 * test clears the store between its cases.
 */
#include "game/state/StageLoader.h"

#include "engine/core/Files.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/Asset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/TestFolder.h"

using namespace game;

namespace {

using Json = nlohmann::json;
using testing_support::TestFolder;

// Writes an 8-bit PNG with the given channels; pixel(x, row) gives the channel values.
void WritePng(const std::filesystem::path& path, int width, int height, int channels,
              const std::function<std::vector<uint8_t>(int, int)>& pixel) {
    // Pixels are gathered row by row from the top with no padding, so pixel must return exactly as
    // many values as there are channels. Otherwise the row stride of width * channels given to stb
    // would not match the data.
    std::vector<uint8_t> data;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const std::vector<uint8_t> value = pixel(x, row);
            data.insert(data.end(), value.begin(), value.end());
        }
    }
    // A failed ASSERT leaves this helper but not the test that called it, so the caller runs on
    // with the test already marked as failed.
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, channels, data.data(), width * channels),
              0);
}

// PNG stores its integers with the highest byte first, and so does the checksum that ends a zlib
// stream. 0x00000104 is appended as 00 00 01 04.
void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The CRC-32 that PNG puts at the end of each chunk, worked out bit by bit without a table, which
// is fast enough for the tiny images made here.
uint32_t Crc32(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the lowest bit is set and zero when it is not, so
            // the polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data together, which is why those two are joined first. The type must have at
// least four characters. A chunk without data therefore takes 4 + 4 + 0 + 4 = 12 bytes.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    AppendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    AppendBigEndian(png, Crc32(body.data(), body.size()));
}

// An 8-bit palette PNG, written by hand so a case can give it any palette, transparency and
// indices (a stored zlib block: no compression needed for a few pixels).
std::vector<uint8_t> IndexedPng(int width, int height, const std::vector<uint8_t>& paletteRgb,
                                const std::vector<uint8_t>& alphas,
                                const std::function<uint8_t(int, int)>& index) {
    // Each row is one filter byte followed by one palette index per pixel, so a 4x3 image gives 3
    // * 5 = 15 bytes.
    std::vector<uint8_t> raw;
    for (int row = 0; row < height; ++row) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            raw.push_back(index(x, row));
        }
    }
    // Two bytes of zlib header, then the mark of a final block that is stored without compression.
    std::vector<uint8_t> zlib = {0x78, 0x01, 0x01};
    // A stored block has a 16-bit length, so (width + 1) * height must not exceed 65535.
    const auto length = static_cast<uint16_t>(raw.size());
    // The length goes in with its low byte first, followed by its complement. For 15 bytes that is
    // 0F 00 F0 FF.
    zlib.insert(zlib.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)});
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    // The Adler-32 checksum that closes a zlib stream: a is one plus the sum of the bytes, b is
    // the sum of all the values a takes, both modulo 65521. It covers the raw bytes and not the
    // block header.
    uint32_t a = 1;
    uint32_t b = 0;
    for (const uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBigEndian(zlib, b << 16 | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    AppendBigEndian(header, static_cast<uint32_t>(width));
    AppendBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0}); // depth 8, palette, no interlacing
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "PLTE", paletteRgb);
    // Without this chunk every palette entry is opaque. When present it has to stand after the
    // palette and before the image data.
    if (!alphas.empty()) {
        AppendChunk(png, "tRNS", alphas);
    }
    AppendChunk(png, "IDAT", zlib);
    AppendChunk(png, "IEND", {});
    return png;
}

// A list nested `depth` deep around a number: [[[...[1]...]]].
std::string NestedList(int depth) {
    // A depth of 2 gives [[1]]. The text is built directly, so no JSON value of that depth has to
    // be created or printed by the test itself.
    return std::string(static_cast<size_t>(depth), '[') + "1"
           + std::string(static_cast<size_t>(depth), ']');
}

Json GoodStage(const std::string& name, const std::string& mask) {
    // The JSON library turns a list of pairs that start with a text into an object and other lists
    // into arrays, so this becomes an object whose Colors is an array of four arrays. The spelling
    // and case of the keys are those the loader's messages quote.
    return {{"name", name},
            {"Width", 4},
            {"Height", 3},
            {"Colors", {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5, 0.5, 0.5, 1}}},
            {"mask", mask}};
}

// A stages folder with two good 4x3 stages, ready for a case to damage.
class StageFolder {
public:
    StageFolder() {
        for (const char* id : {"one", "two"}) {
            Stage(id) =
                GoodStage(std::string(id) == "one" ? "One" : "Two", std::string(id) + ".png");
            // Columns 0 and 1 are white and 2 and 3 black in every row, in a single grey channel.
            WritePng(_folder / (std::string(id) + ".png"), 4, 3, 1, [](int x, int) {
                return std::vector<uint8_t>{x < 2 ? uint8_t{255} : uint8_t{0}};
            });
        }
        List = {{"stages", {"one.json", "two.json"}}};
    }

    // Gives a reference for editing in place. An id not seen before adds an empty entry, which
    // Write would then save as a file of its own.
    Json& Stage(const std::string& id) { return _stages[id]; }

    // Saves the list and the stage files as they stand in memory, replacing what is on disk, and
    // leaves the PNG masks alone. A change to List or a Stage therefore needs a Write after it,
    // while a JSON file damaged directly on disk must be damaged after the last Write or it is put
    // back in order.
    void Write() const {
        ASSERT_TRUE(engine::WriteFile(_folder / "stages.json", List.dump()));
        for (const auto& [id, stage] : _stages.items()) {
            ASSERT_TRUE(engine::WriteFile(_folder / (id + ".json"), stage.dump()));
        }
    }

    const std::filesystem::path& Path() const { return _folder.Path(); }

    // What will be written as stages.json. It is public so that a case can change entries before
    // calling Write.
    Json List;

private:
    TestFolder _folder;
    Json _stages = Json::object();
};

class StageLoaderTest : public testing::Test {
protected:
    // googletest builds a new fixture object for each test, so the guard is created before the
    // test body and destroyed after it.
    engine::ProcessStateGuard _processState;
};

// One way to spoil a valid folder and the error that must follow. Damage gets a folder that is
// already written to disk. In the first table Message is the start of the expected text and may
// hold {dir} for the temporary folder's path; in the second it is the whole text.
struct BadFolder {
    const char* Name;
    std::function<void(StageFolder&)> Damage;
    std::string Message;
};

TEST_F(StageLoaderTest, RefusesBadDataNamingFileAndField) {
    const std::vector<BadFolder> cases = {
        {"MissingList", [](StageFolder& f) { std::filesystem::remove(f.Path() / "stages.json"); },
         "stages.json: cannot open '{dir}/stages.json': No such file or directory"},
        {"MalformedList",
         [](StageFolder& f) {
             // The list is cut off in the middle. The expected message stops after its fixed
             // beginning, because the rest is the JSON parser's own wording.
             ASSERT_TRUE(
                 engine::WriteFile(f.Path() / "stages.json", std::string_view("{\"stages\": [")));
         },
         "stages.json: not valid JSON: "},
        {"EmptyList",
         [](StageFolder& f) {
             f.List["stages"] = Json::array();
             f.Write();
         },
         "stages.json: field 'stages' lists no stage; at least one is needed"},
        {"ListNotAList",
         [](StageFolder& f) {
             f.List["stages"] = "one.json";
             f.Write();
         },
         "stages.json: field 'stages' must be a list of stage file names"},
        {"PathOutOfFolder",
         [](StageFolder& f) {
             // Entries are counted from 0, so the second one is reported as entry 1.
             f.List["stages"][1] = "../two.json";
             f.Write();
         },
         "stages.json: field 'stages' entry 1 must be the name of a file in the stages folder, "
         "got \"../two.json\""},
        {"ListedTwice",
         [](StageFolder& f) {
             f.List["stages"][1] = "one.json";
             f.Write();
         },
         "stages.json: field 'stages' lists 'one.json' twice"},
        {"MissingStageFile",
         [](StageFolder& f) {
             f.Write();
             // Removed after Write, which would otherwise create the file again.
             std::filesystem::remove(f.Path() / "two.json");
         },
         "two.json: cannot open '{dir}/two.json': No such file or directory"},
        {"WidthZero",
         [](StageFolder& f) {
             f.Stage("one")["Width"] = 0;
             f.Write();
         },
         "one.json: field 'Width' must be in [1, 4096], got 0"},
        {"HeightMissing",
         [](StageFolder& f) {
             f.Stage("two").erase("Height");
             f.Write();
         },
         "two.json: field 'Height' is missing or not a whole number"},
        {"HeightNotWhole",
         [](StageFolder& f) {
             // 2.5 is a valid JSON number, yet it gets the same message as a missing field.
             f.Stage("two")["Height"] = 2.5;
             f.Write();
         },
         "two.json: field 'Height' is missing or not a whole number"},
        {"ThreeColours",
         [](StageFolder& f) {
             f.Stage("one")["Colors"].erase(3);
             f.Write();
         },
         "one.json: field 'Colors' must hold 4 colours, got 3"},
        {"ChannelAboveOne",
         [](StageFolder& f) {
             // Entry 2 is the third colour and channel 1 its green value, both counted from 0.
             f.Stage("one")["Colors"][2][1] = 1.5;
             f.Write();
         },
         "one.json: field 'Colors' entry 2 channel 1 must be a number from 0 to 1, got 1.5"},
        {"ColourNotFourNumbers",
         [](StageFolder& f) {
             f.Stage("one")["Colors"][0] = Json::array({1, 0, 0});
             f.Write();
         },
         "one.json: field 'Colors' entry 0 must be [r, g, b, a], got [1,0,0]"},
        {"MaskMissing",
         [](StageFolder& f) {
             f.Write();
             std::filesystem::remove(f.Path() / "one.png");
         },
         "one.json: field 'mask': cannot open '{dir}/one.png': No such file or directory"},
        {"MaskNotPng",
         [](StageFolder& f) {
             f.Write();
             ASSERT_TRUE(engine::WriteFile(f.Path() / "one.png", std::string_view("GIF89a....")));
         },
         "one.json: field 'mask': 'one.png' is not a readable PNG image"},
        {"MaskWrongSize",
         [](StageFolder& f) {
             f.Write();
             // One row too many: the image itself is valid, but 4x4 does not match the 4x3 that
             // the stage declares.
             WritePng(f.Path() / "one.png", 4, 4, 1,
                      [](int, int) { return std::vector<uint8_t>{0}; });
         },
         "one.json: field 'mask': 'one.png' is 4x4 pixels, but 'Width' x 'Height' is 4x3"},
        {"MaskOutOfFolder",
         [](StageFolder& f) {
             f.Stage("two")["mask"] = "/etc/passwd";
             f.Write();
         },
         "two.json: field 'mask' must be the name of a PNG file in the stages folder"},
        {"NameTwice",
         [](StageFolder& f) {
             // The list names one.json first, so the clash is reported against two.json, the later
             // of the two.
             f.Stage("two")["name"] = "One";
             f.Write();
         },
         "two.json: field 'name': another stage is already named 'One'"},
        {"NameMissing",
         [](StageFolder& f) {
             f.Stage("one").erase("name");
             f.Write();
         },
         "one.json: field 'name' is missing or not a non-empty text"},
        {"StageNotAnObject",
         [](StageFolder& f) {
             f.Write();
             // Correct JSON, but with an array at the top where the loader needs an object.
             ASSERT_TRUE(engine::WriteFile(f.Path() / "one.json", std::string_view("[1, 2]")));
         },
         "one.json: not valid JSON: expected an object {...} at the top"},
    };
    for (const BadFolder& c : cases) {
        SCOPED_TRACE(c.Name);
        StageFolder folder;
        // Written before the damage, so that a case which touches a single file on disk starts
        // from a complete folder.
        folder.Write();
        c.Damage(folder);
        const auto loaded = StageLoader::Load(folder.Path());
        ASSERT_FALSE(loaded);
        std::string expected = c.Message;
        // Puts in the real path, which differs from run to run. The 5 is the length of "{dir}",
        // and no message holds it more than once.
        if (const size_t dir = expected.find("{dir}"); dir != std::string::npos) {
            expected.replace(dir, 5, folder.Path().string());
        }
        // Compared as a prefix, since some messages go on with text that the table does not spell
        // out.
        EXPECT_TRUE(loaded.Error().Message.starts_with(expected)) << loaded.Error().Message;
        EXPECT_EQ(engine::AssetStore::Get().Count(), 0); // nothing made from bad data
    }
}

// What a hostile or broken folder could hold to make the loader read or allocate without bound.
TEST_F(StageLoaderTest, RefusesFilesThatWouldMakeItReadOrAllocateWithoutBound) {
    const BadFolder cases[] = {
        {"HugeStageFile",
         [](StageFolder& f) {
             // 2 << 20 is 2097152 spaces, twice the limit of 1048576 bytes, in a file that is
             // otherwise a valid stage.
             f.Stage("one")["padding"] = std::string(2 << 20, ' ');
             f.Write();
         },
         "one.json: 'one.json' is larger than 1048576 bytes"},
        {"NumberTooLargeForAnyType",
         [](StageFolder& f) {
             f.Write();
             // Found by the stage fuzzer: the parser refuses it with an exception of its own.
             ASSERT_TRUE(engine::WriteFile(f.Path() / "one.json",
                                           std::string_view(R"({"name": 555555e527})")));
         },
         "one.json: not valid JSON: [json.exception.out_of_range.406] number overflow parsing "
         "'555555e527'"},
        {"MaskIsADevice",
         [](StageFolder& f) {
             f.Write();
             // The regular file has to go first, as a link cannot be created over an existing
             // name. Reading /dev/zero never reaches an end, so a limit based on the reported file
             // size would not stop it.
             std::filesystem::remove(f.Path() / "one.png");
             std::filesystem::create_symlink("/dev/zero", f.Path() / "one.png");
         },
         "one.json: field 'mask': 'one.png' is not a plain file"},
        {"ListEntryNestedDeep",
         [](StageFolder& f) {
             f.Write();
             // 200 KB, under the size cap: printing it in the message overflowed the stack.
             ASSERT_TRUE(engine::WriteFile(f.Path() / "stages.json",
                                           R"({"stages": [)" + NestedList(100'000) + "]}"));
         },
         "stages.json: lists and objects are nested deeper than 16 levels"},
        {"ColourNestedDeep",
         [](StageFolder& f) {
             f.Write();
             std::string stage = f.Stage("one").dump();
             // Swaps the first colour for the nested list in the text itself. The search relies on
             // dump writing no spaces: "[1,0,0,1]" is 9 characters long.
             stage.replace(stage.find("[1,0,0,1]"), 9, NestedList(100'000));
             ASSERT_TRUE(engine::WriteFile(f.Path() / "one.json", stage));
         },
         "one.json: lists and objects are nested deeper than 16 levels"},
        {"HugeColourIsCutInTheMessage",
         [](StageFolder& f) {
             // 100,000 zeros take about 200 KB, below the size limit, and are nested no deeper
             // than a normal colour. So the loader reaches the colour check, and the message must
             // show just the beginning of the value.
             f.Stage("one")["Colors"][0] = Json(std::vector<int>(100'000, 0));
             f.Write();
         },
         "one.json: field 'Colors' entry 0 must be [r, g, b, a], got "
         "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0..."},
        {"WidthPastEveryWholeNumber",
         [](StageFolder& f) {
             // This value does not fit a signed 64-bit integer and would turn into -1 if it were
             // narrowed before the range check. The message has to show the number as it was
             // written.
             f.Stage("one")["Width"] = std::numeric_limits<uint64_t>::max();
             f.Write();
         },
         "one.json: field 'Width' must be in [1, 4096], got 18446744073709551615"},
        {"HeightNegative",
         [](StageFolder& f) {
             // The other end of the range: the most negative 64-bit value must also be refused and
             // printed unchanged.
             f.Stage("one")["Height"] = std::numeric_limits<int64_t>::min();
             f.Write();
         },
         "one.json: field 'Height' must be in [1, 4096], got -9223372036854775808"},
        {"TerminalEscapesInADuplicateName",
         [](StageFolder& f) {
             // Both stages get the same name because the duplicate-name message quotes it. The
             // JSON file holds the control characters in escaped form, the loader gets them as
             // real characters, and the message must show them as visible text such as \x1b.
             f.Stage("one")["name"] = "\x1b]0;owned\x07\x1b[2J";
             f.Stage("two")["name"] = "\x1b]0;owned\x07\x1b[2J";
             f.Write();
         },
         "two.json: field 'name': another stage is already named "
         "'\\x1b]0;owned\\x07\\x1b[2J'"},
        {"ControlCharacterInAListedName",
         [](StageFolder& f) {
             f.List["stages"][0] = "\x1b[2J.json";
             f.Write();
         },
         "stages.json: field 'stages' entry 0 must be the name of a file in the stages folder, "
         "got \"\\\\u001b[2J.json\""},
        {"ListedNameLongerThanAnyFile",
         [](StageFolder& f) {
             // A value of 10,000 characters has to be shortened in the message, like the colour
             // above.
             f.List["stages"][0] = std::string(10'000, 'a');
             f.Write();
         },
         "stages.json: field 'stages' entry 0 must be the name of a file in the stages folder, "
         "got \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."},
        {"MaskCutInsideItsImageData",
         [](StageFolder& f) {
             f.Write();
             std::vector<uint8_t> png = *engine::ReadFileBytes(f.Path() / "one.png");
             // The signature takes 8 bytes and the header chunk 25 (4 + 4 + 13 + 4), so the next
             // chunk starts at byte 33. Keeping 40 bytes leaves part of that chunk in place but
             // not its end.
             png.resize(40);
             ASSERT_TRUE(engine::WriteFile(f.Path() / "one.png", png));
         },
         "one.json: field 'mask': 'one.png' is cut short: its chunk at byte 33 runs past the end "
         "of the file"},
        {"MaskWithoutItsEnd",
         [](StageFolder& f) {
             f.Write();
             std::vector<uint8_t> png = *engine::ReadFileBytes(f.Path() / "one.png");
             // The closing IEND chunk has no data and takes 12 bytes, so this removes exactly that
             // chunk and leaves the image data whole.
             png.resize(png.size() - 12);
             ASSERT_TRUE(engine::WriteFile(f.Path() / "one.png", png));
         },
         "one.json: field 'mask': 'one.png' is cut short: it ends before its closing IEND chunk"},
        {"MaskIndexPastItsPalette",
         [](StageFolder& f) {
             f.Write();
             // Two colours, but one pixel names entry 5: the decoder would read whatever its
             // stack held there.
             ASSERT_TRUE(engine::WriteFile(
                 f.Path() / "one.png",
                 IndexedPng(4, 3, {0, 0, 0, 255, 255, 255}, {},
                            [](int x, int row) { return x == 3 && row == 2 ? 5 : x % 2; })));
         },
         "one.json: field 'mask': 'one.png' uses palette entry 5, but its palette holds 2 "
         "colours"},
        {"MaskTransparencyLongerThanItsPalette",
         [](StageFolder& f) {
             f.Write();
             // Three palette bytes make one colour, while the transparency list has two entries.
             ASSERT_TRUE(
                 engine::WriteFile(f.Path() / "one.png", IndexedPng(4, 3, {0, 0, 0}, {255, 255},
                                                                    [](int, int) { return 0; })));
         },
         "one.json: field 'mask': 'one.png' is not a readable PNG image (its transparency has 2 "
         "entries for 1 colours)"},
        {"MaskInflatesFarBeyondItsPixels",
         [](StageFolder& f) {
             // The stage is declared as 1x1 to agree with the mask copied in below. With the usual
             // 4x3 the size check would refuse the file for a different reason.
             f.Stage("one")["Width"] = 1;
             f.Stage("one")["Height"] = 1;
             f.Write();
             // 64 KiB on disk, 64 MiB of image data for one pixel (kept as a fuzz finding).
             std::filesystem::copy_file(std::filesystem::path(SANDPAPER_SOURCE_DIR)
                                            / "fuzz/stage_png/findings/1x1-inflating-to-64mb.png",
                                        f.Path() / "one.png",
                                        std::filesystem::copy_options::overwrite_existing);
         },
         "one.json: field 'mask': 'one.png' holds more image data than its 1x1 pixels need"},
    };
    for (const BadFolder& c : cases) {
        SCOPED_TRACE(c.Name);
        StageFolder folder;
        folder.Write();
        c.Damage(folder);
        const auto loaded = StageLoader::Load(folder.Path());
        ASSERT_FALSE(loaded);
        // The whole message is compared here, so that text which should have been cut or escaped
        // cannot slip in at its end.
        EXPECT_EQ(loaded.Error().Message, c.Message);
    }
}

TEST_F(StageLoaderTest, MaskReadsUprightWithTopRowAtTheFarEdge) {
    StageFolder folder;
    folder.Write();
    // Only the image's top-left pixel is white: that is cell (0, Height - 1).
    WritePng(folder.Path() / "one.png", 4, 3, 1, [](int x, int row) {
        return std::vector<uint8_t>{x == 0 && row == 0 ? uint8_t{255} : uint8_t{0}};
    });
    const auto loaded = StageLoader::Load(folder.Path());
    ASSERT_TRUE(loaded) << loaded.Error().Message;
    const DataAsset& stage = *(*loaded)->Stages[0];
    std::vector<uint8_t> expected(12, 0);
    // Cells are stored as x + z * Width. The top image row is z = 2 in a stage of height 3, so the
    // white pixel lands in cell 0 + 2 * 4 = 8.
    expected[0 + 2 * 4] = 1;
    EXPECT_EQ(stage.Data, expected);
    EXPECT_EQ(stage.Name, "One");
    // 0.5 has an exact binary form, so the colour can be compared without a tolerance.
    EXPECT_EQ(stage.Colors[3], glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST_F(StageLoaderTest, GlueStartsAtHalfLuminanceWeighedByAlpha) {
    struct Pixel {
        const char* Name;
        int Channels;
        std::vector<uint8_t> Value;
        bool Glued;
    };

    // Half of 255 is 127.5, which puts 128 on the glue side and 127 below it. Green carries more
    // than half of the luminance and red less. Alpha scales the result: white at alpha 200 comes
    // to about 0.78 and is glued, while white at alpha 0 comes to nothing. Value must hold as many
    // numbers as Channels says; 2 channels are grey and alpha.
    const Pixel cases[] = {
        {"GreyJustAboveHalf", 1, {128}, true},
        {"GreyJustBelowHalf", 1, {127}, false},
        {"PureGreenIsBright", 3, {0, 255, 0}, true},
        {"PureRedIsDark", 3, {255, 0, 0}, false},
        {"WhiteButTransparent", 4, {255, 255, 255, 0}, false},
        {"WhiteMostlyOpaque", 2, {255, 200}, true},
    };
    for (const Pixel& c : cases) {
        SCOPED_TRACE(c.Name);
        StageFolder folder;
        folder.Write();
        WritePng(folder.Path() / "one.png", 4, 3, c.Channels, [&](int, int) { return c.Value; });
        const auto loaded = StageLoader::Load(folder.Path());
        ASSERT_TRUE(loaded) << loaded.Error().Message;
        // All pixels of the mask are alike, so any cell would do. Index 5 is column 1 of row 1.
        EXPECT_EQ((*loaded)->Stages[0]->Data[5], c.Glued ? 1 : 0);
        // Empties the shared store before the next case loads its own stages. The stage pointers
        // in loaded must not be used after this.
        engine::AssetStore::Get().Clear();
    }
}

// A palette mask is read through its own palette and transparency.
TEST_F(StageLoaderTest, PaletteMaskGluesByItsColoursAndTransparency) {
    StageFolder folder;
    folder.Write();
    // Entry 0 black, 1 white, 2 white but transparent; columns use entries 0, 1, 2, 1.
    ASSERT_TRUE(engine::WriteFile(
        folder.Path() / "one.png",
        IndexedPng(4, 3, {0, 0, 0, 255, 255, 255, 255, 255, 255}, {255, 255, 0},
                   [](int x, int) { return static_cast<uint8_t>(x == 3 ? 1 : x); })));
    const auto loaded = StageLoader::Load(folder.Path());
    ASSERT_TRUE(loaded) << loaded.Error().Message;
    // Black is below the threshold, white is glue, transparent white is not, and the last column
    // is white again. All three rows are equal, so this test does not depend on which way up the
    // image is read.
    const std::vector<uint8_t> row = {0, 1, 0, 1};
    std::vector<uint8_t> expected;
    for (int z = 0; z < 3; ++z) {
        expected.insert(expected.end(), row.begin(), row.end());
    }
    EXPECT_EQ((*loaded)->Stages[0]->Data, expected);
}

// Only real nesting counts: brackets inside a text are just characters.
TEST_F(StageLoaderTest, BracketsInsideTextAreNotNesting) {
    StageFolder folder;
    folder.Stage("one")["name"] = std::string(1000, '[') + "\\\"" + std::string(1000, '{');
    folder.Write();
    const auto loaded = StageLoader::Load(folder.Path());
    ASSERT_TRUE(loaded) << loaded.Error().Message;
    EXPECT_EQ((*loaded)->Stages[0]->Name.size(), 2002u);
}

// Loads the stages from the source tree, so a broken file there fails the test run before anyone
// meets it in the game.
TEST_F(StageLoaderTest, ShippedStagesAllLoad) {
    const auto loaded =
        StageLoader::Load(std::filesystem::path(SANDPAPER_SOURCE_DIR) / "assets/stages");
    ASSERT_TRUE(loaded) << loaded.Error().Message;
    EXPECT_GE((*loaded)->Stages.size(), 8U);
    for (const DataAsset* stage : (*loaded)->Stages) {
        SCOPED_TRACE(stage->Name);
        // Data holds 1 for a glued cell, so this counts the glue over the whole sheet.
        const auto glued = std::count(stage->Data.begin(), stage->Data.end(), uint8_t{1});
        // A picture, not a blank or a flood: between 5 % and 70 % of the paper holds glue.
        EXPECT_GT(glued, static_cast<long>(stage->Data.size() / 20));
        // Multiplied before dividing, so that the integer division loses less. For a sheet of 12
        // cells the limit is 84 / 10 = 8.
        EXPECT_LT(glued, static_cast<long>(stage->Data.size() * 7 / 10));
    }
}

} // namespace
