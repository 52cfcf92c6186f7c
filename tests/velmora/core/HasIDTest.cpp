/*
 * Tests the helpers that turn a list of element pointers into a dictionary by id, a list of ids or
 * a list of interface pointers. The forms that take an optional field use it as a cache: the first
 * successful call fills it, later calls return it unchanged even if the source has grown, and
 * resetting it causes a new build. ToDictionary reports null elements and duplicate ids as errors
 * and then leaves the field empty. The results point to the source elements, so those have to
 * outlive them.
 */
#include "velmora/core/HasIDExtension.h"
#include "velmora/core/IHasID.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using velmora::HasIDExtension;
using velmora::IHasID;

// A base before IHasID, so seeing an element as IHasID moves the pointer: a list that copied
// addresses without converting them would point at the wrong part of each element.
struct Named {
    virtual ~Named() = default;
    std::string Label;
};

// Named comes first in the base list, which puts the IHasID part at a different address from the
// Item itself.
struct Item : Named, IHasID<int> {
    explicit Item(int id)
        : Id(id) {}

    int ID() const override { return Id; }

    int Id;
};

// Uses text as its id, so the helpers are also tested with an id type other than int.
struct Word : IHasID<std::string> {
    explicit Word(std::string text)
        : Text(std::move(text)) {}

    std::string ID() const override { return Text; }

    std::string Text;
};

TEST(HasIDExtensionToDictionary, MapsEachIdToItsElement) {
    Item three(3);
    Item one(1);
    Item two(2);
    const std::vector<Item*> items{&three, &one, &two};

    const auto dict = HasIDExtension::ToDictionary<Item>(items);
    ASSERT_TRUE(dict) << dict.Error().Message;
    // The map holds the addresses of the original elements, not copies. Its own order is
    // unspecified, so whole maps are compared.
    EXPECT_EQ(*dict, (std::unordered_map<int, Item*>{{3, &three}, {1, &one}, {2, &two}}));
}

struct BadList {
    const char* Name;
    std::vector<int> Ids; // -1 stands for a null element
    const char* Message;
};

// Positions count from 0, and a duplicate is reported with both places: in {7, 1, 2, 1} the id 1
// stands at elements 1 and 3. The null message gives the position and the size of the list.
const BadList BAD_LISTS[] = {
    {"DuplicateNext", {4, 4}, "ToDictionary: elements 0 and 1 share the id 4"},
    {"DuplicateApart", {7, 1, 2, 1}, "ToDictionary: elements 1 and 3 share the id 1"},
    {"NullElement", {5, -1, 6}, "ToDictionary: element 1 of 3 is null"},
};

class HasIDExtensionToDictionaryRefuses : public testing::TestWithParam<BadList> {
protected:
    void SetUp() override {
        // Reserving first is necessary: _list holds addresses into _items, and a vector that grew
        // while being filled would move its elements and leave those pointers dangling.
        _items.reserve(GetParam().Ids.size());
        for (const int id : GetParam().Ids) {
            _items.emplace_back(id);
            // An Item is created for -1 as well, but the list gets null in its place. Equal ids
            // become separate objects, so what is refused is the shared id and not a repeated
            // pointer.
            _list.push_back(id < 0 ? nullptr : &_items.back());
        }
    }

    std::vector<Item*> _list;

private:
    std::vector<Item> _items;
};

TEST_P(HasIDExtensionToDictionaryRefuses, NamesTheElements) {
    const auto dict = HasIDExtension::ToDictionary<Item>(_list);
    ASSERT_FALSE(dict);
    EXPECT_EQ(dict.Error().Message, GetParam().Message);
}

// The form that fills a field gives the same message, and it must not leave a partly built map
// behind, since a later call would take that for a finished one.
TEST_P(HasIDExtensionToDictionaryRefuses, LeavesTheFieldEmpty) {
    std::optional<std::unordered_map<int, Item*>> field;
    const auto dict = HasIDExtension::ToDictionary(_list, field);
    ASSERT_FALSE(dict);
    EXPECT_EQ(dict.Error().Message, GetParam().Message);
    EXPECT_FALSE(field.has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, HasIDExtensionToDictionaryRefuses, testing::ValuesIn(BAD_LISTS),
                         [](const auto& testCase) { return std::string(testCase.param.Name); });

// The id is written into the message as text, and the first and the repeated element are named
// although another one lies between them.
TEST(HasIDExtensionToDictionary, NamesADuplicateTextId) {
    Word first("sand");
    Word second("glue");
    Word again("sand");
    const std::vector<Word*> words{&first, &second, &again};
    const auto dict = HasIDExtension::ToDictionary<Word>(words);
    ASSERT_FALSE(dict);
    EXPECT_EQ(dict.Error().Message, "ToDictionary: elements 0 and 2 share the id sand");
}

TEST(HasIDExtensionToDictionary, FieldIsBuiltOnceAndRebuiltWhenEmptied) {
    Item one(1);
    Item two(2);
    std::vector<Item*> items{&one};
    std::optional<std::unordered_map<int, Item*>> field;

    const auto built = HasIDExtension::ToDictionary(items, field);
    ASSERT_TRUE(built) << built.Error().Message;
    // On success the result holds a pointer to the map inside the field, so it is valid only until
    // the field is reset.
    EXPECT_EQ(*built, &*field);

    items.push_back(&two);
    const auto again = HasIDExtension::ToDictionary(items, field);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, &*field);
    EXPECT_EQ(field->count(2), 0u) << "a built field must not follow its source";

    // Emptying the field is how a caller asks for a new build after changing the source.
    field.reset();
    const auto rebuilt = HasIDExtension::ToDictionary(items, field);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(field->at(2), &two);
}

// A field that failed to build stays empty, so fixing the list and calling again succeeds.
TEST(HasIDExtensionToDictionary, FailedFieldIsBuiltByTheNextGoodCall) {
    Item one(1);
    Item dup(1);
    Item two(2);
    std::optional<std::unordered_map<int, Item*>> field;

    std::vector<Item*> items{&one, &dup};
    ASSERT_FALSE(HasIDExtension::ToDictionary(items, field));

    // Replacing the duplicate gives the list the ids 1 and 2. The build now succeeds because the
    // failed call did not mark the field as filled.
    items[1] = &two;
    ASSERT_TRUE(HasIDExtension::ToDictionary(items, field));
    EXPECT_EQ(*field, (std::unordered_map<int, Item*>{{1, &one}, {2, &two}}));
}

TEST(HasIDExtensionToIDList, IsBuiltOnceAndRebuiltWhenEmptied) {
    Item five(5);
    Item three(3);
    Item nine(9);
    std::vector<Item*> items{&five, &three};
    std::optional<std::vector<int>> field;

    std::optional<std::vector<int>>& first = HasIDExtension::ToIDList<Item>(items, field);
    EXPECT_EQ(&first, &field);
    // Remembers where the list lives inside the field, so the test can tell a list that was kept
    // from one that was rebuilt with equal contents.
    const std::vector<int>* built = &*field;
    EXPECT_EQ(*field, (std::vector<int>{5, 3}));

    items.push_back(&nine);
    HasIDExtension::ToIDList<Item>(items, field);
    EXPECT_EQ(&*field, built) << "the same list object must come back";
    EXPECT_EQ(*field, (std::vector<int>{5, 3}));

    field.reset();
    HasIDExtension::ToIDList<Item>(items, field);
    EXPECT_EQ(*field, (std::vector<int>{5, 3, 9}));
}

// Whether the list was built is told by the optional holding a value, not by the list having
// entries. Testing for an empty list instead would build it again on each call.
TEST(HasIDExtensionToIDList, EmptySourceFillsTheFieldWithAnEmptyList) {
    Item one(1);
    std::vector<Item*> items;
    std::optional<std::vector<int>> field;
    HasIDExtension::ToIDList<Item>(items, field);
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(field->empty());

    // Filled, though empty: a later call keeps it.
    items.push_back(&one);
    HasIDExtension::ToIDList<Item>(items, field);
    EXPECT_TRUE(field->empty());
}

TEST(HasIDExtensionToIHasIDList, HoldsTheSameElementsInOrderOnce) {
    Item four(4);
    Item two(2);
    Item eight(8);
    std::vector<Item*> items{&four, &two};
    std::optional<std::vector<IHasID<int>*>> field;

    std::optional<std::vector<IHasID<int>*>>& result =
        HasIDExtension::ToIHasIDList<Item>(items, field);
    EXPECT_EQ(&result, &field);
    ASSERT_EQ(field->size(), 2u);
    // The cast moves the pointer to the IHasID part of the Item, and the stored pointer has to be
    // that adjusted address.
    EXPECT_EQ((*field)[0], static_cast<IHasID<int>*>(&four));
    EXPECT_EQ((*field)[1], static_cast<IHasID<int>*>(&two));
    // Calling through the interface shows that the pointer really leads to the right part of the
    // element.
    EXPECT_EQ((*field)[1]->ID(), 2);

    // The list already exists, so the third element is not picked up and the size stays 2.
    items.push_back(&eight);
    HasIDExtension::ToIHasIDList<Item>(items, field);
    EXPECT_EQ(field->size(), 2u);
}

#if defined(SANDPAPER_ASSERTS)
// ToIDList returns the field itself and has no way to report an error, so a null element is caught
// by an assertion. The test is therefore compiled only when assertions are switched on.
// EXPECT_DEATH runs the call in a child process and looks for the text in its error output.
TEST(HasIDExtensionDeathTest, ToIDListRefusesANullElement) {
    Item one(1);
    const std::vector<Item*> items{&one, nullptr};
    std::optional<std::vector<int>> field;
    EXPECT_DEATH(HasIDExtension::ToIDList<Item>(items, field), "null element");
}
#endif

} // namespace
