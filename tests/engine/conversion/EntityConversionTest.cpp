/*
 * Converts small scenes of objects into entities of a world and checks which objects get an
 * entity, which marks it carries and how references between objects resolve. Two authoring
 * components stand in for real ones: one adds a plain value, the other declares another object and
 * then stores that object's entity. The tests build the scene first, call ConvertScene, and only
 * then ask the conversion for entities and the world for their components.
 */
#include "engine/conversion/EntityConversion.h"

#include "engine/conversion/AuthoringComponent.h"
#include "engine/core/Log.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"

#include <gtest/gtest.h>

#include "tests/support/ecs/TestComponents.h"

namespace {

using engine::Entity;
using engine::EntityConversion;
using engine::Ref;
using engine::SceneObject;
using namespace testing_support;

// Gives its object's entity a Health with a fixed value, which makes it easy to tell whether, and
// by which component, an object was converted.
class HealthAuthoring final : public engine::AuthoringComponent {
public:
    explicit HealthAuthoring(int value)
        : _value(value) {}

    void Convert(Entity entity, EntityConversion& conversion) const override {
        conversion.GetWorld().AddComponent(entity, Health{_value});
    }

private:
    int _value;
};

// Names another object, as a template or as a plain reference, and stores its entity.
class LinkAuthoring final : public engine::AuthoringComponent {
public:
    Ref<SceneObject> Other;
    // Chooses which of the two declarations is made for Other; Convert does the same in both
    // cases.
    bool AsTemplate = true;

    // Announces Other to the conversion, so that GetEntity in Convert can find it even if it
    // stands later in the scene or has no authoring of its own.
    void DeclareTemplates(EntityConversion& conversion) const override {
        if (AsTemplate) {
            conversion.DeclareTemplate(Other);
        } else {
            conversion.DeclareReferencedObject(Other);
        }
    }

    // With Other left unset, GetEntity gives the null entity and Target stores that.
    void Convert(Entity entity, EntityConversion& conversion) const override {
        conversion.GetWorld().AddComponent(entity, Target{conversion.GetEntity(Other)});
    }
};

// Gives each test an empty scene, a world and a conversion that writes into it.
class Conversion : public testing::Test {
protected:
    engine::Scene& scene = engine::SceneRegistry::Get().OpenEmpty("conversion");
    engine::World world;
    // Built from the world, so it must stay declared after it.
    EntityConversion conversion{world};

    engine::ProcessStateGuard _processState;
};

TEST_F(Conversion, ADeclaredTemplateIsFoundWhateverTheObjectOrder) {
    SceneObject& spawner = scene.CreateObject("spawner");
    SceneObject& grain = scene.CreateObject("grain");
    spawner.AddComponent<LinkAuthoring>().Other = grain; // names an object converted after it
    grain.AddComponent<HealthAuthoring>(5);
    conversion.ConvertScene(scene);

    const Entity spawnerEntity = conversion.GetEntity(spawner);
    const Entity grainEntity = conversion.GetEntity(grain);
    // The link holds the very entity that the grain was converted to, not a second copy.
    EXPECT_EQ(world.Get<const Target>(spawnerEntity).Value, grainEntity);
    EXPECT_TRUE(world.Has<engine::TemplateMark>(grainEntity));
    EXPECT_EQ(world.Get<const Health>(grainEntity).Value, 5);
    EXPECT_EQ(world.Select<const Health>().Count(), 0); // templates are skipped
}

TEST_F(Conversion, AReferencedObjectBecomesATemplateOnlyWhenNotConvertedItself) {
    struct Case {
        const char* Name;
        // Whether the target carries authoring of its own and so is converted as part of the
        // scene.
        bool TargetHasAuthoring;
        bool ExpectTemplate;
    };

    // With its own authoring the target stays a live entity. Without it, the target has an entity
    // only because the chaser refers to it, and that one is marked as a template.
    const Case cases[] = {{"LiveSceneObject", true, false}, {"PlainObject", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A world and conversion per case, so that entities of the first do not count in the
        // second.
        engine::World caseWorld;
        EntityConversion caseConversion(caseWorld);
        engine::Scene& own = engine::SceneRegistry::Get().OpenEmpty(c.Name);
        SceneObject& chaser = own.CreateObject("chaser");
        SceneObject& target = own.CreateObject("target");
        auto& link = chaser.AddComponent<LinkAuthoring>();
        link.Other = target;
        // Set before ConvertScene, which is when the component is asked for its declaration.
        link.AsTemplate = false;
        if (c.TargetHasAuthoring) {
            target.AddComponent<HealthAuthoring>(1);
        }
        caseConversion.ConvertScene(own);
        const Entity targetEntity = caseConversion.GetEntity(target);
        // Checked first, because two null entities would also compare equal below.
        ASSERT_FALSE(targetEntity.IsNull());
        EXPECT_EQ(caseWorld.Get<const Target>(caseConversion.GetEntity(chaser)).Value,
                  targetEntity);
        EXPECT_EQ(caseWorld.Has<engine::TemplateMark>(targetEntity), c.ExpectTemplate);
    }
}

TEST_F(Conversion, InactiveObjectsBecomeDisabledEntities) {
    SceneObject& sleeping = scene.CreateObject("sleeping");
    sleeping.AddComponent<HealthAuthoring>(1);
    sleeping.SetActive(false);
    scene.CreateObject("awake").AddComponent<HealthAuthoring>(2);
    conversion.ConvertScene(scene);
    EXPECT_TRUE(world.Has<engine::DisabledMark>(conversion.GetEntity(sleeping)));
    // Both objects carry Health, but a plain Select skips the disabled one and finds only the
    // awake one.
    EXPECT_EQ(world.Select<const Health>().Count(), 1);
}

TEST_F(Conversion, ObjectsWithoutAuthoringAndMissingReferencesGiveNoEntity) {
    SceneObject& plain = scene.CreateObject("plain");
    SceneObject& linker = scene.CreateObject("linker");
    // AsTemplate keeps its default, so an empty reference is declared as a template and must be
    // put up with.
    linker.AddComponent<LinkAuthoring>(); // names nothing
    conversion.ConvertScene(scene);
    conversion.ConvertScene(scene); // a second pass converts nothing twice

    EXPECT_TRUE(conversion.GetEntity(plain).IsNull());
    EXPECT_TRUE(world.Get<const Target>(conversion.GetEntity(linker)).Value.IsNull());
    // Only the linker counts: the plain object has no authoring, and the second pass found the
    // linker already converted.
    EXPECT_EQ(conversion.GetConvertedCount(), 1);
    EXPECT_EQ(world.GetEntityCount(), 1);
}

TEST_F(Conversion, ASecondAuthoringOfTheSameTypeIsReportedAndIgnored) {
    // Must be attached before the conversion runs, since it records only what is logged during its
    // life.
    const engine::CaptureSink log;
    SceneObject& twice = scene.CreateObject("twice");
    twice.AddComponent<HealthAuthoring>(1);
    twice.AddComponent<HealthAuthoring>(2);
    conversion.ConvertScene(scene);
    // The first component added wins; the second does not overwrite its value.
    EXPECT_EQ(world.Get<const Health>(conversion.GetEntity(twice)).Value, 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error, "object 'twice' carries a second"), 1);
}

} // namespace
