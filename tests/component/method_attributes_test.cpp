// Method attributes: class flags cleared 0 to 10 then set, help for the two
// version methods, the label also where empty; the generator's own method
// sets label, help and then the flags.
#include <gtest/gtest.h>

#include "hartcomps/model/methods.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Predicts the flag part of a trace: eleven clearing calls for flags 0 to 10, then one setting
// call per entry of flags, in the order given. With {1} that makes 12 lines, the last being
// SetFlag(1, true).
std::vector<std::string> ClassLines(const std::string& set, std::initializer_list<int> flags) {
    std::vector<std::string> lines;
    for (int i = 0; i <= 10; ++i) lines.push_back(set + ".SetFlag(" + std::to_string(i) + ", false)");
    for (int f : flags) lines.push_back(set + ".SetFlag(" + std::to_string(f) + ", true)");
    return lines;
}

TEST(MethodAttributes, CalibrationMethod) {
    const auto result = RunCli({"trace", "ComputeMethodAttrs", "m_remote_calibration"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected = {
        "DDDataModel.ComputeMethodAttrs(Kernel#1, ComponentModel#2, \"m_remote_calibration\", MethodDef#3)",
        "MethodDef#3.ClassSet() -> MethodClassSet#4"};
    for (const auto& l : ClassLines("MethodClassSet#4", {1})) expected.push_back(l);
    expected.push_back("MethodDef#3.SetLabel(\"Calibration|de|Kalibrieren\")");
    expected.push_back("=> MethodDef#3");
    EXPECT_EQ(SplitLines(result.out), expected);
}

TEST(MethodAttributes, VersionMethodSetsHelpBeforeLabel) {
    const auto lines = SplitLines(RunCli({"trace", "ComputeMethodAttrs", "m_software_version_anzeige"}).out);
    // 18 is the call line, ClassSet, 11 clears, two flags set, help, label and the result line.
    // The clears fill indexes 2 to 12, so the first flag set is at 13.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[13], "MethodClassSet#4.SetFlag(8, true)");
    EXPECT_EQ(lines[14], "MethodClassSet#4.SetFlag(9, true)");
    // A result of 0 from rfind with start position 0 means the line begins with this text; the
    // rest of the help is not compared.
    EXPECT_EQ(lines[15].rfind("MethodDef#3.SetHelp(\"Field Device Software Revision- ", 0), 0u);
    EXPECT_EQ(lines[16], "MethodDef#3.SetLabel(\"Software-Version|de|Software-Version\")");
}

TEST(MethodAttributes, ResetMethodSetsLabelHelpThenFlags) {
    const auto lines = SplitLines(RunCli({"trace", "ComputeMethodAttrs", "__ZOR__ResetCCFMethod"}).out);
    // Label and help come before ClassSet here, so the 11 clears fill indexes 4 to 14, the single
    // set flag is at 15 and the result line at 16.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[1],
              "MethodDef#3.SetLabel(\"|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers\")");
    EXPECT_EQ(lines[2].rfind("MethodDef#3.SetHelp(\"|en|Clear the Configuration Changed Flag", 0), 0u);
    EXPECT_EQ(lines[3], "MethodDef#3.ClassSet() -> MethodClassSet#4");
    EXPECT_EQ(lines[15], "MethodClassSet#4.SetFlag(9, true)");
}

TEST(MethodAttributes, OnlyTheMethodsOwnFlagsStaySet) {
    auto host = NewHost();
    host->DeclareAll();
    auto def = host->factory->MakeMethodDef();
    auto* own = static_cast<hartcomps::MethodDefImpl*>(def.get());
    // Every flag starts as true, so a clear that is left out shows up as an extra index in the
    // result. Starting from false would hide it.
    for (int i = 0; i <= 10; ++i) own->class_set->flags.Set(i, true);
    host->component->ComputeMethodAttrs(host->kernel, host->model, "m_hardware_version_anzeige", def);
    EXPECT_EQ(own->class_set->flags.SetIndexes(), (std::vector<int32_t>{8, 9}));
    EXPECT_EQ(own->label, "Hardware-Version|de|Hardware-Version");
}

TEST(MethodAttributes, EmptyLabelIsStillSet) {
    const auto lines = SplitLines(RunCli({"trace", "ComputeMethodAttrs", "m_kal_abbrechen_2"}).out);
    // The trace ends with the result line, so the label call is the one before it.
    EXPECT_EQ(lines[lines.size() - 2], "MethodDef#3.SetLabel(\"\")");
}

}  // namespace
