/*
 * Converts scene objects with authoring components into entities and checks the components that
 * come out. A test builds objects in the scene, calls Convert, and then asks the conversion which
 * entity stands for an object and the world what that entity holds. References between objects,
 * such as a spawner's templates or a chaser's target, must turn into references between the
 * matching entities. Several tests convert the same scene again after adding objects, and look up
 * the new object's entity only after that conversion.
 */
#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "game/simulation/ChaserData.h"
#include "game/simulation/ChaserDataAuthoring.h"
#include "game/simulation/Rotator.h"
#include "game/simulation/RotatorAuthoring.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"
#include "game/simulation/SunaSpawnerAuthoring.h"
#include "game/simulation/TagAuthorings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace game;

namespace {

using engine::Entity;
using engine::SceneObject;

class SimulationConversion : public testing::Test {
protected:
    // A sand template object as the scene authors it.
    SceneObject& MakeSandTemplate(const std::string& name) {
        // The two authoring components are all a template needs here; the TemplateMark that hides
        // it from ordinary queries comes from being listed by a spawner.
        SceneObject& object = scene.CreateObject(name);
        object.AddComponent<SunaTagAuthoring>();
        object.AddComponent<TemplateTagAuthoring>();
        return object;
    }

    void Convert() { conversion.ConvertScene(scene); }

    // Copies the entities out in buffer order, duplicates included, so that tests can compare
    // positions. Needs a Convert first, since the spawner's entity is looked up in the conversion.
    std::vector<Entity> SpawnerElements(const SceneObject& spawner) {
        std::vector<Entity> elements;
        for (const SunaSpawner& element :
             world.GetBuffer<const SunaSpawner>(conversion.GetEntity(spawner))) {
            elements.push_back(element.Template);
        }
        return elements;
    }

    engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("simulation");
    engine::World world;
    // Must stay below the world it is built with: members are initialised in the order they are
    // declared.
    engine::EntityConversion conversion{world};

    engine::ProcessStateGuard _processState;
};

TEST_F(SimulationConversion, SpawnerListsItsFourTemplatesInColourOrder) {
    // The spawner comes first in the scene: its templates are found anyway.
    SceneObject& spawner = scene.CreateObject("spawner");
    // Keeps the authoring order, so that element i of the buffer can be compared with object i.
    std::vector<SceneObject*> sand;
    for (const char* colour : {"red", "green", "blue", "yellow"}) {
        sand.push_back(&MakeSandTemplate(colour));
    }
    auto& authoring = spawner.AddComponent<SunaSpawnerAuthoring>();
    for (SceneObject* object : sand) {
        authoring.templates.emplace_back(object);
    }
    Convert();

    const std::vector<Entity> elements = SpawnerElements(spawner);
    // Stops the test on a wrong size, because the loop uses the same index for both lists.
    ASSERT_EQ(elements.size(), 4u);
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(sand[i]->Name);
        EXPECT_EQ(elements[i], conversion.GetEntity(*sand[i]));
        EXPECT_TRUE(world.Has<engine::TemplateMark>(elements[i]));
        EXPECT_TRUE(world.Has<SunaTag>(elements[i]));
        EXPECT_TRUE(world.Has<TemplateTag>(elements[i]));
    }
    // A plain query skips entities with a TemplateMark, so the four sand templates give 0 although
    // they all have SunaTag.
    EXPECT_EQ(world.Select<SunaTag>().Count(), 0); // templates are no grains
}

TEST_F(SimulationConversion, SpawnerWithoutTemplatesHasAnEmptyBuffer) {
    SceneObject& spawner = scene.CreateObject("spawner");
    spawner.AddComponent<SunaSpawnerAuthoring>();
    Convert();
    const auto buffer = world.GetBuffer<const SunaSpawner>(conversion.GetEntity(spawner));
    // A missing buffer and an empty one are different results: a spawner with no templates must
    // still get its buffer.
    ASSERT_TRUE(buffer.IsValid());
    EXPECT_TRUE(buffer.IsEmpty());
}

TEST_F(SimulationConversion, TemplateListedTwiceGivesTwoElementsOfOneEntity) {
    SceneObject& spawner = scene.CreateObject("spawner");
    SceneObject& red = MakeSandTemplate("red");
    SceneObject& blue = MakeSandTemplate("blue");
    // Red is named first and last, so elements 0 and 2 must be one entity while the buffer still
    // has three entries.
    spawner.AddComponent<SunaSpawnerAuthoring>().templates = {red, blue, red};
    Convert();
    const std::vector<Entity> elements = SpawnerElements(spawner);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], elements[2]);
    EXPECT_NE(elements[0], elements[1]);
    // Counting templates as well gives 2, not 3: the repeated entry did not convert red a second
    // time.
    EXPECT_EQ(world.Select<SunaTag>().IncludeTemplates().Count(), 2);
}

TEST_F(SimulationConversion, RotatorCopiesItsSpeedInDegrees) {
    struct Case {
        const char* Name;
        std::function<void(RotatorAuthoring&)> Author;
        float Expected;
    };

    // The setter keeps the speed within 0 to 360: 400 becomes 360, -5 becomes 0, and NaN also ends
    // at 0. An untouched component gives 180.
    const Case cases[] = {
        {"Default", [](RotatorAuthoring&) {}, 180.0f},
        {"Set", [](RotatorAuthoring& a) { a.SetSpeed(42.5f); }, 42.5f},
        {"AboveTheSlider", [](RotatorAuthoring& a) { a.SetSpeed(400.0f); }, 360.0f},
        {"BelowTheSlider", [](RotatorAuthoring& a) { a.SetSpeed(-5.0f); }, 0.0f},
        {"NotANumber",
         [](RotatorAuthoring& a) { a.SetSpeed(std::numeric_limits<float>::quiet_NaN()); }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SceneObject& spinner = scene.CreateObject(c.Name);
        c.Author(spinner.AddComponent<RotatorAuthoring>());
        // Spinners of earlier cases are still in the scene and are converted along with the new
        // one.
        Convert();
        EXPECT_EQ(world.Get<const Rotator>(conversion.GetEntity(spinner)).speed, c.Expected);
    }
}

TEST_F(SimulationConversion, ChaserNamesTheEntityOfItsTargetAndCopiesTheVector) {
    struct Case {
        const char* Name;
        bool TargetIsLive; // a converted scene object, or an object the chaser alone names
    };

    const Case cases[] = {{"LivePlayer", true}, {"TemplateObject", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SceneObject& chaser = scene.CreateObject(std::string(c.Name) + " chaser");
        SceneObject& target = scene.CreateObject(std::string(c.Name) + " target");
        // Without an authoring component the target is known only through the chaser's reference,
        // and is then converted as a template.
        if (c.TargetIsLive) {
            target.AddComponent<PlayerTagAuthoring>();
        }
        auto& authoring = chaser.AddComponent<ChaserDataAuthoring>();
        authoring.targetEntity = target;
        // The tiny third value shows that the vector is copied exactly; rounding it to zero would
        // fail the comparison below.
        authoring.targetTranslation = {0.1f, -2.5f, 1e-7f};
        chaser.AddComponent<ChaserTagAuthoring>();
        Convert();

        const ChaserData& data = world.Get<const ChaserData>(conversion.GetEntity(chaser));
        EXPECT_EQ(data.targetEntity, conversion.GetEntity(target));
        // Two null entities would pass the comparison above, so the target is also checked to be a
        // real one.
        EXPECT_FALSE(data.targetEntity.IsNull());
        EXPECT_EQ(data.targetTranslation, glm::vec3(0.1f, -2.5f, 1e-7f));
        // Only the target that nothing but the chaser names carries the mark; the live player must
        // not, or ordinary queries would miss it.
        EXPECT_EQ(world.Has<engine::TemplateMark>(data.targetEntity), !c.TargetIsLive);
    }
}

TEST_F(SimulationConversion, EachTagAuthoringAddsItsTagOnly) {
    struct Case {
        const char* Name;
        std::function<void(SceneObject&)> Author;
        std::function<bool(engine::World&, Entity)> HasTag;
    };

    // The argument serves only to carry its type: the returned function adds a fresh component of
    // that type and ignores the value passed in.
    const auto author = [](auto tag) {
        return [](SceneObject& object) {
            object.AddComponent<decltype(tag)>();
        };
    };
    // The same trick for the entity side, so a table row can pair an authoring type with the tag
    // it should produce.
    const auto has = [](auto tag) {
        return [](engine::World& w, Entity e) {
            return w.Has<decltype(tag)>(e);
        };
    };
    const Case cases[] = {
        {"Suna", author(SunaTagAuthoring{}), has(SunaTag{})},
        {"Paper", author(PaperTagAuthoring{}), has(PaperTag{})},
        {"PaperRotate", author(PaperRotateTagAuthoring{}), has(PaperRotateTag{})},
        {"Template", author(TemplateTagAuthoring{}), has(TemplateTag{})},
        {"Player", author(PlayerTagAuthoring{}), has(PlayerTag{})},
        {"Item", author(ItemTagAuthoring{}), has(ItemTag{})},
        {"Chaser", author(ChaserTagAuthoring{}), has(ChaserTag{})},
        {"PhysicsFixZ", author(PhysicsFixZTagAuthoring{}), has(PhysicsFixZTag{})},
    };
    // Entities are gathered first and checked after the last conversion, so a tag lost or gained
    // in a later conversion would show as well.
    std::vector<Entity> entities;
    for (const Case& c : cases) {
        SceneObject& object = scene.CreateObject(c.Name);
        c.Author(object);
        Convert();
        entities.push_back(conversion.GetEntity(object));
    }
    // Compares each of the 8 entities with each of the 8 tags, 64 checks: only the pair from the
    // same row may match. A new tag needs just a new row.
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (size_t k = 0; k < std::size(cases); ++k) {
            SCOPED_TRACE(std::string(cases[i].Name) + " entity, " + cases[k].Name + " tag");
            EXPECT_EQ(cases[k].HasTag(world, entities[i]), i == k);
        }
    }
}

} // namespace
