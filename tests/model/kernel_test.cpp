// The host's kernel: lookups answer the declared definition with the current
// value, unknown items are errors, missing elements and members are Nothing,
// and the host's own nested work stays out of the trace.
#include <gtest/gtest.h>

#include "hartcomps/model/groups.h"
#include "test_support.h"
#include "hartcomps/model/variables.h"

namespace {

using namespace testing_support;

// Exercises kernel lookups against a complete host model in which everything is declared before
// each test. Lookups take an item id made of a name and a kind, and hand back the declared
// definition itself, whose value is read from the host's values when asked. Tests set values or
// replace array elements on the host side, then look at the effect through the kernel. One outcome
// is kept distinct throughout: an undeclared item throws, while an absent element or member gives
// null.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { host->DeclareAll(); }

    // Fills the id's fields directly instead of calling Define. The tests pass kind 0 for
    // variables, 1 for a command, 4 for methods, 8 for arrays and 9 for collections.
    host::ItemIdPtr Id(const std::string& name, int32_t kind) {
        auto id = std::make_shared<hartcomps::ItemIdImpl>(host->session);
        id->name = id->Keep(name);
        id->kind = kind;
        return id;
    }

    // Replaces the elements of the declared array, after the host computed it.
    void FillArray(const std::string& array, const std::vector<std::pair<int16_t, std::string>>& elements) {
        auto item = host->Find(array, 8);
        // Computing comes first so that the list assigned at the end is the one that stands.
        host->EnsureComputed(item);
        auto def = std::dynamic_pointer_cast<hartcomps::ArrayDefImpl>(item->DefinitionObject());
        auto list = std::make_shared<hartcomps::ArrayElementListImpl>(host->session);
        for (const auto& [index, variable] : elements) {
            auto element = std::make_shared<hartcomps::ArrayElementImpl>(host->session);
            element->index = index;
            element->item = Id(variable, 0);
            list->entries.push_back({element, false});
        }
        def->elements = list;
    }

    std::unique_ptr<hartcomps::HostModel> host = NewHost();
};

TEST_F(KernelTest, GetVariableAnswersTheDeclaredDefinitionWithItsCurrentValue) {
    host->values->Set("v_zellkonstante", host::Variant::Single(0.475f));
    auto def = host->kernel->GetVariable(Id("v_zellkonstante", 0));
    EXPECT_EQ(def, host->Find("v_zellkonstante", 0)->DefinitionObject());
    EXPECT_TRUE(host::Variant::Single(0.475f).Identical(def->Value()));
    host->values->Set("v_zellkonstante", host::Variant::Single(1.0f));
    // The definition was fetched before this second Set and still answers 1.0, so a value is read
    // at the time of the call and not frozen at lookup.
    EXPECT_TRUE(host::Variant::Single(1.0f).Identical(def->Value()));
    EXPECT_TRUE(host->kernel->GetVariable(Id("tag", 0))->Value().IsEmpty());
}

TEST_F(KernelTest, UnknownItemsAreErrors) {
    // Each lookup sits in its own function so that one throwing does not keep the others from
    // running. Name and kind must both fit: read_pv fails as kind 0 and, in GetVariable, as kind 1
    // too.
    const std::vector<std::function<void()>> lookups = {
        [&] { host->kernel->GetVariable(Id("no_such_variable", 0)); },
        [&] { host->kernel->GetVariable(Id("read_pv", 0)); },  // a command's name as a variable
        [&] { host->kernel->GetVariable(Id("read_pv", 1)); },  // a command's id
        [&] { host->kernel->GetArray(Id("no_such_array", 8)); },
        [&] { host->kernel->GetCollection(Id("Temperature", 9)); },
        [&] { host->kernel->GetMethod(Id("m_nothing", 4)); },
        [&] { host->model->items->Item(Id("v_pv_unit", 4)); },
    };
    for (const auto& lookup : lookups) EXPECT_THROW(lookup(), host::Error);
}

TEST_F(KernelTest, ElementsAndMembersThatAreNotThereAreNothing) {
    auto array = host->kernel->GetArray(Id("variable_array_val", 8));
    // The array has no element with index 7, which is an ordinary answer and not an error.
    EXPECT_EQ(host->kernel->ElementAt(array, host::Variant::Integer(7)), nullptr);
    auto item = host->kernel->ElementAt(array, host::Variant::Byte(21));  // any numeric type selects by value
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(hartcomps::KeyOf(item->ItemId()).first, "v_zellkonstante");
    EXPECT_EQ(host->kernel->ElementAt(array, host::Variant()), host->Find("v_dummy", 0));  // Empty selects 0
    auto collection = host->kernel->GetCollection(Id("DTMData", 9));
    EXPECT_EQ(host->kernel->MemberNamed(collection, "TAG"), host->Find("tag", 0));
    // Member names are matched with case, so TAG is found and Tag is not.
    EXPECT_EQ(host->kernel->MemberNamed(collection, "Tag"), nullptr);
    FillArray("variable_array_val", {});
    // The array was fetched before its elements were replaced, yet index 21 is gone, because the
    // kernel hands out the same definition object that FillArray changed.
    EXPECT_EQ(host->kernel->ElementAt(array, host::Variant::Integer(21)), nullptr);
}

TEST_F(KernelTest, AnElementNamingAnUndeclaredItemIsAnError) {
    // Element 3 does exist here; only the item it names is undeclared, which is why this throws
    // where a missing index gives null.
    FillArray("variable_array_val", {{3, "v_not_declared"}});
    auto array = host->kernel->GetArray(Id("variable_array_val", 8));
    EXPECT_THROW(host->kernel->ElementAt(array, host::Variant::Integer(3)), host::Error);
}

TEST_F(KernelTest, OnlyTheComponentsCallsAreTraced) {
    const auto lines = Traced(*host, [&] {
        auto id = host->factory->NewItemId();
        id->Define("units_code", 0);
        host->kernel->GetVariable(id)->Value();
    });
    // Numbers follow first appearance in the trace: the variable's definition existed since
    // DeclareAll but is #3. The kernel's search for it adds no lines of its own.
    EXPECT_EQ(lines, (std::vector<std::string>{"new ItemId#1", "ItemId#1.Define(\"units_code\", 0)",
                                               "Kernel#2.GetVariable(ItemId#1) -> VariableDef#3",
                                               "VariableDef#3.Value() -> Empty"}));
}

TEST_F(KernelTest, DeclaringAnItemTwiceIsAnError) {
    // This is a new object under an id that DeclareAll already declared, so duplicates are judged
    // by id and not by object.
    auto def = host->factory->MakeVariableDef();
    def->SetItemId(Id("tag", 0));
    EXPECT_THROW(host->model->items->Add(def->AsItem()), host::Error);
}

}  // namespace
