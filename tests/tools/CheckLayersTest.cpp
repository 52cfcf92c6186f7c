/*
 * Checks the layer rules by feeding small target maps to layers::ParseLayerMap and asking a
 * layers::LayerMap built from the result what breaks them. Include checks go through the
 * CheckLayersTest fixture: a test writes sources into its own folder, then Crossings parses a map
 * and scans that folder against it, so the files must be written first. Cycle checks work on the
 * links in the map alone and need no files. Most expectations also fix the number of findings, so
 * an extra report fails a test as surely as a lost one.
 */
#include "engine/core/Files.h"
#include "tools/check-layers/LayerMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TestFolder.h"

namespace {

// Three layers in a line (top links mid privately, mid links low publicly) and one apart.
constexpr std::string_view MAP = R"(target low
folder low
links
source low/Low.cpp
public
target mid
folder mid
links low
source mid/Mid.cpp
public low
target top
folder top
links mid
source top/Top.cpp
public $<LINK_ONLY:mid>
target apart
folder apart
links
source apart/Apart.cpp
public
)";

class CheckLayersTest : public testing::Test {
protected:
    // Creates the parent folders first, so a path may name a folder that does not exist yet.
    // Writing a path again replaces its text, which tests use to spoil one file of a good tree. A
    // failed assertion here leaves only this function: the test is marked failed but runs on.
    void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories((_root / path).parent_path());
        ASSERT_TRUE(engine::WriteFile(_root / path, text));
    }

    // Parses the map afresh on each call, so a test can scan the same tree under a longer map. The
    // parse is checked with EXPECT_TRUE because the ASSERT macros cannot be used in a function
    // that returns a value.
    std::vector<layers::Crossing> Crossings(std::string_view map = MAP) {
        engine::Result<std::vector<layers::Target>> targets = layers::ParseLayerMap(map);
        EXPECT_TRUE(targets) << targets.Error().Message;
        const layers::LayerMap layerMap(std::move(*targets));
        // FindCrossings takes these two counters as well; no test here looks at them.
        int files = 0;
        int includes = 0;
        return layerMap.FindCrossings(_root.Path(), files, includes);
    }

    // Lays out the files for MAP with only permitted includes, so a crossing found later comes
    // from what the test itself added or replaced. "Near.h" is written without its folder and has
    // to be looked up beside top/Top.cpp.
    void WriteTree() {
        Write("low/Low.h", "#pragma once\n");
        Write("low/Low.cpp", "#include \"low/Low.h\"\n");
        Write("mid/Mid.h", "#include \"low/Low.h\"\n");
        Write("mid/Mid.cpp",
              "#include \"mid/Mid.h\"\n#include <vector>\n#include \"gone/Gone.h\"\n");
        Write("top/Top.cpp",
              "#include \"mid/Mid.h\"\n#include \"low/Low.h\"\n#include \"Near.h\"\n");
        Write("top/Near.h", "#pragma once\n");
        Write("apart/Apart.cpp", "#include \"apart/Apart.h\"\n");
        Write("apart/Apart.h", "#pragma once\n");
    }

    testing_support::TestFolder _root;
};

TEST_F(CheckLayersTest, IncludesOfLinkedLayersAndOutsideHeadersPass) {
    WriteTree();
    // top reaches low through mid's public link; <vector> and a missing header are not ours.
    EXPECT_TRUE(Crossings().empty());
}

struct WrongInclude {
    const char* Name;
    const char* File;
    const char* Text;
    int Line;
    const char* Included;
    const char* From;
    const char* To;
};

// mid/Extra.h is on no source line of MAP, so it can be reported only if files are also found
// through their target's folder. The last row has spaces around the #, which the preprocessor
// accepts too.
const WrongInclude WRONG_INCLUDES[] = {
    {"UpwardFromASource", "low/Low.cpp", "#include \"low/Low.h\"\n#include \"mid/Mid.h\"\n", 2,
     "mid/Mid.h", "low", "mid"},
    {"FromAHeaderOnlyFile", "mid/Extra.h", "#pragma once\n#include \"apart/Apart.h\"\n", 2,
     "apart/Apart.h", "mid", "apart"},
    {"SidewaysWithSpaces", "apart/Apart.cpp", "  #  include \"low/Low.h\"\n", 1, "low/Low.h",
     "apart", "low"},
};

class CheckLayersWrongInclude : public CheckLayersTest,
                                public testing::WithParamInterface<WrongInclude> {};

TEST_P(CheckLayersWrongInclude, IsReportedWithItsFileLineAndBothTargets) {
    WriteTree();
    const WrongInclude& wrong = GetParam();
    Write(wrong.File, wrong.Text);
    const std::vector<layers::Crossing> crossings = Crossings();
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_EQ(crossings[0].File, wrong.File);
    EXPECT_EQ(crossings[0].Line, wrong.Line);
    EXPECT_EQ(crossings[0].Included, wrong.Included);
    EXPECT_EQ(crossings[0].From, wrong.From);
    EXPECT_EQ(crossings[0].To, wrong.To);
}

// The row's Name becomes the end of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Table, CheckLayersWrongInclude, testing::ValuesIn(WRONG_INCLUDES),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(CheckLayersTest, APrivateLinkIsNotHandedOn) {
    WriteTree();
    // above links top, which links mid only privately: mid is not above's to use.
    std::string map(MAP);
    // MAP ends with a newline, so the new target starts on a line of its own.
    map += "target above\nfolder above\nlinks top\nsource above/Above.cpp\npublic\n";
    Write("above/Above.cpp", "#include \"mid/Mid.h\"\n");
    const std::vector<layers::Crossing> crossings = Crossings(map);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_EQ(crossings[0].From, "above");
    EXPECT_EQ(crossings[0].To, "mid");
}

// The game target links both others, but nothing links back to it, so its folder adds no cycle and
// exactly one is expected.
TEST(CheckLayersFolders, FoldersThatLinkEachOtherAreACycleOnlyWhenBothWaysExist) {
    // window (in folder input) links render, render links input: the two folders are a cycle.
    const char* map = "target input\nfolder input\nlinks\npublic\n"
                      "target window\nfolder input\nlinks render\npublic\n"
                      "target render\nfolder render\nlinks input\npublic input\n"
                      "target game\nfolder game\nlinks render window\npublic\n";
    engine::Result<std::vector<layers::Target>> targets = layers::ParseLayerMap(map);
    ASSERT_TRUE(targets);
    const std::vector<layers::FolderCycle> cycles =
        layers::LayerMap(std::move(*targets)).FindFolderCycles();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].Lower, "input");
    EXPECT_EQ(cycles[0].Upper, "render");
    EXPECT_EQ(cycles[0].Down, "window -> render");
    EXPECT_EQ(cycles[0].Up, "render -> input");
}

// A library in a subfolder is a layer of its own: its files are not its parent folder's, and the
// two folders depend on each other when links go both ways.
constexpr std::string_view NESTED_MAP = R"(target render
folder render
links
source render/Render.cpp
public
target render_ui
folder render/ui
links render
source render/ui/Canvas.cpp
public render
)";

// render/ui/Canvas.h lies under both folders and must go to the deeper one; counted as render's,
// the include in Render.cpp would be no crossing. That include says "ui/Canvas.h", yet the report
// gives the path from the root.
TEST_F(CheckLayersTest, ASubfolderIsALayerOfItsOwn) {
    Write("render/Render.h", "#pragma once\n");
    Write("render/ui/Canvas.h", "#pragma once\n#include \"render/Render.h\"\n");
    Write("render/ui/Canvas.cpp", "#include \"render/ui/Canvas.h\"\n");
    // The parent folder reaching down into the subfolder's header, which it does not link.
    Write("render/Render.cpp", "#include \"render/Render.h\"\n#include \"ui/Canvas.h\"\n");
    const std::vector<layers::Crossing> crossings = Crossings(NESTED_MAP);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_EQ(crossings[0].File, "render/Render.cpp");
    EXPECT_EQ(crossings[0].Included, "render/ui/Canvas.h");
    EXPECT_EQ(crossings[0].From, "render");
    EXPECT_EQ(crossings[0].To, "render_ui");

    std::string map(NESTED_MAP);
    // A second target in folder render supplies the missing direction: render_extra links
    // render_ui, which already links render.
    map += "target render_extra\nfolder render\nlinks render_ui\npublic\n";
    engine::Result<std::vector<layers::Target>> targets = layers::ParseLayerMap(map);
    ASSERT_TRUE(targets);
    const std::vector<layers::FolderCycle> cycles =
        layers::LayerMap(std::move(*targets)).FindFolderCycles();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].Lower, "render");
    EXPECT_EQ(cycles[0].Upper, "render/ui");
}

TEST_F(CheckLayersTest, AHeaderOnlyLibraryUsesWhatItHandsOn) {
    WriteTree();
    // An interface library has no links line, only public ones; its headers may use those.
    std::string map(MAP);
    map += "target helpers\nfolder helpers\npublic low\n";
    Write("helpers/Helpers.h", "#pragma once\n#include \"low/Low.h\"\n");
    EXPECT_TRUE(Crossings(map).empty());
    // Same file, but mid is not among the public links of helpers, so the include that replaces
    // the permitted one is reported.
    Write("helpers/Helpers.h", "#pragma once\n#include \"mid/Mid.h\"\n");
    const std::vector<layers::Crossing> crossings = Crossings(map);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_EQ(crossings[0].From, "helpers");
    EXPECT_EQ(crossings[0].To, "mid");
}

TEST(CheckLayersMap, MalformedLinesAreRefusedWithTheirNumber) {
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"folder engine\n", "line 1: 'folder' before any target"},
        {"target a\nfolder a\nowner b\n", "line 3: unknown entry 'owner'"},
    };

    for (const auto& bad : cases) {
        const engine::Result<std::vector<layers::Target>> parsed = layers::ParseLayerMap(bad.Text);
        ASSERT_FALSE(parsed) << bad.Text;
        EXPECT_EQ(parsed.Error().Message, bad.Message);
    }
}

} // namespace
