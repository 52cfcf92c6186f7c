#include "game/state/StageLoader.h"

#include "engine/core/Files.h"
#include "engine/scene/Asset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/TestFolder.h"

namespace {

using Json = nlohmann::json;
using testing_support::TestFolder;

// Writes an 8-bit PNG with the given channels; pixel(x, row) gives the channel values.
void WritePng(const std::filesystem::path& path, int width, int height, int channels,
              const std::function<std::vector<uint8_t>(int, int)>& pixel) {
    std::vector<uint8_t> data;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const std::vector<uint8_t> value = pixel(x, row);
            data.insert(data.end(), value.begin(), value.end());
        }
    }
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, channels, data.data(), width * channels),
              0);
}

Json GoodStage(const std::string& name, const std::string& mask) {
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
            WritePng(_folder / (std::string(id) + ".png"), 4, 3, 1, [](int x, int) {
                return std::vector<uint8_t>{x < 2 ? uint8_t{255} : uint8_t{0}};
            });
        }
        List = {{"stages", {"one.json", "two.json"}}};
    }

    Json& Stage(const std::string& id) { return _stages[id]; }

    void Write() const {
        ASSERT_TRUE(engine::WriteFile(_folder / "stages.json", List.dump()));
        for (const auto& [id, stage] : _stages.items()) {
            ASSERT_TRUE(engine::WriteFile(_folder / (id + ".json"), stage.dump()));
        }
    }

    const std::filesystem::path& Path() const { return _folder.Path(); }

    Json List;

private:
    TestFolder _folder;
    Json _stages = Json::object();
};

class StageLoaderTest : public testing::Test {
protected:
    void TearDown() override { engine::AssetStore::Get().Clear(); }
};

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
             ASSERT_TRUE(engine::WriteFile(f.Path() / "one.json", std::string_view("[1, 2]")));
         },
         "one.json: not valid JSON: expected an object {...} at the top"},
    };
    for (const BadFolder& c : cases) {
        SCOPED_TRACE(c.Name);
        StageFolder folder;
        folder.Write();
        c.Damage(folder);
        const auto loaded = StageLoader::Load(folder.Path());
        ASSERT_FALSE(loaded);
        std::string expected = c.Message;
        if (const size_t dir = expected.find("{dir}"); dir != std::string::npos) {
            expected.replace(dir, 5, folder.Path().string());
        }
        EXPECT_TRUE(loaded.Error().Message.starts_with(expected)) << loaded.Error().Message;
        EXPECT_EQ(engine::AssetStore::Get().Count(), 0); // nothing made from bad data
    }
}

// What a hostile or broken folder could hold to make the loader read or allocate without bound.
TEST_F(StageLoaderTest, RefusesFilesThatWouldMakeItReadOrAllocateWithoutBound) {
    const BadFolder cases[] = {
        {"HugeStageFile",
         [](StageFolder& f) {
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
             std::filesystem::remove(f.Path() / "one.png");
             std::filesystem::create_symlink("/dev/zero", f.Path() / "one.png");
         },
         "one.json: field 'mask': 'one.png' is not a plain file"},
        {"MaskInflatesFarBeyondItsPixels",
         [](StageFolder& f) {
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
    expected[0 + 2 * 4] = 1;
    EXPECT_EQ(stage.Data, expected);
    EXPECT_EQ(stage.Name, "One");
    EXPECT_EQ(stage.Colors[3], glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST_F(StageLoaderTest, GlueStartsAtHalfLuminanceWeighedByAlpha) {
    struct Pixel {
        const char* Name;
        int Channels;
        std::vector<uint8_t> Value;
        bool Glued;
    };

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
        EXPECT_EQ((*loaded)->Stages[0]->Data[5], c.Glued ? 1 : 0);
        engine::AssetStore::Get().Clear();
    }
}

TEST_F(StageLoaderTest, ShippedStagesAllLoad) {
    const auto loaded =
        StageLoader::Load(std::filesystem::path(SANDPAPER_SOURCE_DIR) / "assets/stages");
    ASSERT_TRUE(loaded) << loaded.Error().Message;
    EXPECT_GE((*loaded)->Stages.size(), 8U);
    for (const DataAsset* stage : (*loaded)->Stages) {
        SCOPED_TRACE(stage->Name);
        const auto glued = std::count(stage->Data.begin(), stage->Data.end(), uint8_t{1});
        // A picture, not a blank or a flood: between 5 % and 70 % of the paper holds glue.
        EXPECT_GT(glued, static_cast<long>(stage->Data.size() / 20));
        EXPECT_LT(glued, static_cast<long>(stage->Data.size() * 7 / 10));
    }
}

} // namespace
