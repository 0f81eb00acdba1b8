// Dispatch by item name: exact, case-sensitive, within the question's own
// table; names outside a table leave Obj as it came.
#include <gtest/gtest.h>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/methods.h"
#include "test_support.h"
#include "hartcomps/model/variables.h"

namespace {

using namespace testing_support;

// Every Compute entry with a name it does not know: the trace is the entry
// line, at most the validity read, and Obj handed back.
struct UnknownName {
    // Names the entry point to trace; it becomes the second command-line argument after "trace".
    const char* operation;
    const char* name;
    // Holds the complete output, one string per line. The vectors are compared whole, so an
    // unexpected extra host call fails a case just as a missing line does.
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UnknownName. Without it a failing case would be reported as raw bytes instead of, for example,
// "ComputeVarAttrs read_pv".
void PrintTo(const UnknownName& c, std::ostream* os) { *os << c.operation << " " << c.name; }

class UnknownNameLeavesObj : public ::testing::TestWithParam<UnknownName> {};

TEST_P(UnknownNameLeavesObj, OnlyTheEntryAndItsResult) {
    const auto& c = GetParam();
    const auto result = RunCli({"trace", c.operation, c.name, "--any-name"});
    // Stops the case here when the command fails, so the report shows the error text and not a
    // confusing difference between outputs.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SplitLines(result.out), c.expected);
}

// Objects are numbered in order across all types: the kernel is #1 and the model #2, so the
// definition handed in is #3. The two operations that get Nothing have no third object. Adjacent
// string literals join into one line, so the comma between strings decides where one expected line
// ends; dropping it would merge two lines. The two validity operations have three lines because
// the flag is read from the object before it is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownNameLeavesObj,
    ::testing::Values(
        // a name that differs only in letter case
        UnknownName{"ComputeVarAttrs", "V_PV_UNIT",
                    {"DDDataModel.ComputeVarAttrs(Kernel#1, ComponentModel#2, \"V_PV_UNIT\", VariableDef#3)",
                     "=> VariableDef#3"}},
        // the name of an item of another kind
        UnknownName{"ComputeVarAttrs", "read_pv",
                    {"DDDataModel.ComputeVarAttrs(Kernel#1, ComponentModel#2, \"read_pv\", VariableDef#3)",
                     "=> VariableDef#3"}},
        UnknownName{"ComputeCmdAttrs", "Read_pv",
                    {"DDDataModel.ComputeCmdAttrs(Kernel#1, ComponentModel#2, \"Read_pv\", CommandDef#3)",
                     "=> CommandDef#3"}},
        UnknownName{"ComputeRefreshSpecifier", "rel_zk_unit",
                    {"DDDataModel.ComputeRefreshSpecifier(Kernel#1, ComponentModel#2, \"rel_zk_unit\", RelationDef#3)",
                     "=> RelationDef#3"}},
        UnknownName{"ComputeUnitSpecifier", "rel_pv_unit",
                    {"DDDataModel.ComputeUnitSpecifier(Kernel#1, ComponentModel#2, \"rel_pv_unit\", "
                     "UnitRelationDef#3)",
                     "=> UnitRelationDef#3"}},
        UnknownName{"ComputeMethodAttrs", "m_Set_default",
                    {"DDDataModel.ComputeMethodAttrs(Kernel#1, ComponentModel#2, \"m_Set_default\", MethodDef#3)",
                     "=> MethodDef#3"}},
        UnknownName{"ComputeVarValidity", "no_such_variable",
                    {"DDDataModel.ComputeVarValidity(Kernel#1, ComponentModel#2, \"no_such_variable\", "
                     "VariableDef#3)",
                     "VariableDef#3.Validity() -> true", "=> true"}},
        UnknownName{"ComputeMethodValidity", "no_such_method",
                    {"DDDataModel.ComputeMethodValidity(Kernel#1, ComponentModel#2, \"no_such_method\", "
                     "MethodDef#3)",
                     "MethodDef#3.IsValid() -> true", "=> true"}},
        UnknownName{"ExecuteMethodBody", "no_such_method",
                    {"DDDataModel.ExecuteMethodBody(Kernel#1, ComponentModel#2, \"no_such_method\", MethodDef#3, "
                     "false)",
                     "=> done"}},
        // no edit displays and no write-as-one relations: every name
        UnknownName{"ComputeEditDisplayAttrs", "root_menu",
                    {"DDDataModel.ComputeEditDisplayAttrs(Kernel#1, ComponentModel#2, \"root_menu\", Nothing)",
                     "=> Nothing"}},
        UnknownName{"ComputeWriteAsOneSpecifier", "refresh_main",
                    {"DDDataModel.ComputeWriteAsOneSpecifier(Kernel#1, ComponentModel#2, \"refresh_main\", "
                     "Nothing)",
                     "=> Nothing"}}));

// Asks for names that belong to declared items, where the unknown-name cases use names that do not
// exist. The answer still has to be the flag stored in the object.
TEST(Dispatch, ValidityAnswersTheFlagTheObjectCarries) {
    auto host = NewHost();
    host->DeclareAll();
    // Both values are needed: with true alone, a component that answered true without reading the
    // object would pass.
    for (const bool preset : {false, true}) {
        auto obj = host->factory->MakeVariableDef();
        // The factory hands out the interface type, while the flag is a field of the
        // implementation class. The static cast is unchecked, so it relies on the factory making a
        // VariableDefImpl.
        std::static_pointer_cast<hartcomps::VariableDefImpl>(obj)->validity = preset;
        EXPECT_EQ(host->component->ComputeVarValidity(host->kernel, host->model, "tag", obj), preset);
        auto method = host->factory->MakeMethodDef();
        // The method flag is a separate field, valid, and is read through IsValid() and not
        // through Validity().
        std::static_pointer_cast<hartcomps::MethodDefImpl>(method)->valid = preset;
        EXPECT_EQ(host->component->ComputeMethodValidity(host->kernel, host->model, "m_set_default", method), preset);
    }
}

TEST(Dispatch, ObjComesBackAsTheSameObject) {
    auto host = NewHost();
    host->DeclareAll();
    auto obj = host->factory->MakeCommandDef();
    // A second pointer to the same object, taken before the call. Comparing both the result and
    // obj with it shows whether either one was switched to another object.
    const auto original = obj;
    // Pointers are compared here, not contents: the command definition may be filled in by the
    // call, but it must remain the same object.
    EXPECT_EQ(host->component->ComputeCmdAttrs(host->kernel, host->model, "read_pv", obj), original);
    EXPECT_EQ(obj, original);
    // These two operations work on a plain host::Object, so a method definition serves as an
    // arbitrary object. The trace cases pass Nothing to them, which could not show that identity
    // is kept.
    host::ObjectPtr display = host->factory->MakeMethodDef();
    const auto before = display;
    EXPECT_EQ(host->component->ComputeEditDisplayAttrs(host->kernel, host->model, "x", display), before);
    EXPECT_EQ(host->component->ComputeWriteAsOneSpecifier(host->kernel, host->model, "x", display), before);
}

TEST(Dispatch, CompilerAttributesAreANewEmptyCollectionEachTime) {
    auto host = NewHost();
    auto first = host->component->GetCompilerAttrs();
    auto second = host->component->GetCompilerAttrs();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Count(), 0);
    EXPECT_EQ(second->Count(), 0);
    // Different pointers alone would not rule out shared storage behind them. Adding to the first
    // collection and finding the second still empty does.
    first->Add(host::Variant::Integer(1), "a");
    EXPECT_EQ(second->Count(), 0);
}

}  // namespace
