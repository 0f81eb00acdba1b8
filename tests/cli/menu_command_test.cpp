// zorqlt menu: the menu tree as the host shows it, in the user's language,
// with current values, qualifiers and marks; and the display texts it picks
// the language from.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hartcomps/model/display_text.h"
#include "menu_command.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/methods.h"
#include "test_support.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"

namespace {

using namespace testing_support;
using hartcomps::Language;
using Lines = std::vector<std::string>;

// ---- Display texts

struct TextCase {
    // The raw text: a default part, then pairs of a language tag and its translation, all
    // separated by bars, as in "Online|fr|Exploitation".
    std::string text;
    Language language;
    std::string shown;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to name the parameter in
// failure output. The language appears as its number.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.text << " in " << static_cast<int>(c.language); }

class DisplayText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisplayText, ShowsThePartOfTheLanguage) {
    EXPECT_EQ(hartcomps::InLanguage(GetParam().text, GetParam().language), GetParam().shown);
}

// The cases pin the order of choice: the part tagged with the asked language, then the default
// text, and the English part where the default is empty. So "|en|Reference temp.|de|Bezugstemp."
// gives French readers "Reference temp.". An unknown tag does not end the part before it: in
// "x|xx|y|de|z" the default is "x|xx|y", up to the first tag that is known.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayText,
    ::testing::Values(
        TextCase{"Unit meas. value|de|Einheit Messwert", Language::English, "Unit meas. value"},
        TextCase{"Unit meas. value|de|Einheit Messwert", Language::German, "Einheit Messwert"},
        // a missing translation falls back to the default text
        TextCase{"Unit meas. value|de|Einheit Messwert", Language::French, "Unit meas. value"},
        TextCase{"Unit meas. value|de|Einheit Messwert", Language::Japanese, "Unit meas. value"},
        TextCase{"Online|fr|Exploitation|de|Online|kt|onnrainn", Language::French, "Exploitation"},
        TextCase{"Online|fr|Exploitation|de|Online|kt|onnrainn", Language::Japanese, "onnrainn"},
        TextCase{"Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni", Language::German, "Phys.Einheit"},
        // an empty default with an English part
        TextCase{"|en|Reference temp.|de|Bezugstemp.", Language::English, "Reference temp."},
        TextCase{"|en|Reference temp.|de|Bezugstemp.", Language::French, "Reference temp."},
        TextCase{"|en|Reference temp.|de|Bezugstemp.", Language::German, "Bezugstemp."},
        // an empty translation is no translation
        TextCase{"Hot key|de|", Language::German, "Hot key"},
        // Latin runs inside a Japanese text lose their markers
        TextCase{"PV|fr|VP|de|PV|kt|.b.PV.e.", Language::Japanese, "PV"},
        TextCase{"AO Alrm typ|kt|.b.AO .e.ara-mutaipu", Language::Japanese, "AO ara-mutaipu"},
        TextCase{".b.x.e.", Language::English, ".b.x.e."},
        // bars that are no language tag are text
        TextCase{"a|b|c", Language::German, "a|b|c"}, TextCase{"x|xx|y|de|z", Language::English, "x|xx|y"},
        TextCase{"x|xx|y|de|z", Language::German, "z"}, TextCase{"", Language::German, ""},
        TextCase{"upload_variables", Language::Japanese, "upload_variables"}));

// The same codes serve as tags inside the display texts and as arguments of --lang, so Japanese is
// "kt" in both places.
TEST(DisplayText, LanguagesByTheirCodes) {
    EXPECT_EQ(hartcomps::LanguageNamed("en"), Language::English);
    EXPECT_EQ(hartcomps::LanguageNamed("de"), Language::German);
    EXPECT_EQ(hartcomps::LanguageNamed("fr"), Language::French);
    EXPECT_EQ(hartcomps::LanguageNamed("kt"), Language::Japanese);
    // An unknown code yields an empty result rather than a default language. The codes are matched
    // whole and in lower case: "EN" and "deu" fail, and so does a code still wrapped in its bars.
    for (const char* code : {"", "EN", "ja", "deu", "|de|"}) EXPECT_FALSE(hartcomps::LanguageNamed(code)) << code;
}

// ---- The tree on the command line

// A tree line without its label, value and validity (which follows the
// values): depth and what the entry is.
std::pair<size_t, std::string> Shape(const std::string& line) {
    // Two spaces of indentation make one level, so a line whose first other character is at index
    // 4 has depth 2.
    const size_t depth = line.find_first_not_of(' ') / 2;
    // Searched from the end, because a label or a value may hold the same characters; the last
    // group is the one that tells what the entry is. The line must have such a group for the
    // offsets below to hold.
    const size_t open = line.rfind("  (");
    // Skips the two spaces and the opening bracket, and leaves out the closing one. For "Online
    // (menu root_menu)", open is 6 and the size 24, so 14 characters from index 9 are taken: "menu
    // root_menu".
    std::string what = line.substr(open + 3, line.size() - open - 4);
    // The suffix is 9 characters long and is dropped only at the very end; other marks, such as ";
    // qualifiers 0", stay part of the shape and are compared.
    if (what.ends_with("; invalid")) what.resize(what.size() - 9);
    return {depth, what};
}

std::vector<std::pair<size_t, std::string>> Shapes(const Lines& lines) {
    std::vector<std::pair<size_t, std::string>> shapes;
    for (const auto& line : lines) shapes.push_back(Shape(line));
    return shapes;
}

// Appends one entry for each name, in the order given, with kind and name joined as Shape returns
// them. Where a menu mixes variables and methods, the caller needs a separate call for each run of
// one kind to keep the order.
void AddEntries(std::vector<std::pair<size_t, std::string>>& shapes, size_t depth, const std::string& kind,
                const Lines& names) {
    for (const auto& name : names) shapes.emplace_back(depth, kind + " " + name);
}

TEST(MenuCommand, RootMenuShowsEveryVariableAndMethodOfTheDeviceParameterMenus) {
    const auto result = RunCli({"menu", "root_menu"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The order counts, since the shapes are compared as sequences. An item may stand in several
    // menus: tag is expected at depth 3 under mn_service and again at depth 2 under device_data.
    std::vector<std::pair<size_t, std::string>> expected = {{0, "menu root_menu"},
                                                            {1, "menu mn_matrix_parameters_lf"}};
    expected.emplace_back(2, "menu mn_hauptparameter");
    AddEntries(expected, 3, "variable",
               {"v_measured_parameter", "v_temperature_parameter", "v_state_operation_mode", "v_pv_unit",
                "v_input_damping", "v_lower_range_value", "v_upper_range_value"});
    expected.emplace_back(2, "menu mn_grundfunktionen");
    AddEntries(expected, 3, "method", {"m_remote_calibration"});
    AddEntries(expected, 3, "variable",
               {"v_alpha_komp_lin", "v_temp_komp_medium", "v_bezugstemperatur", "v_airset_value", "v_zellkonstante",
                "v_factor", "v_temp_komp_art", "v_mtc_temperatur", "v_temp_offset"});
    expected.emplace_back(2, "menu mn_kalibration");
    AddEntries(expected, 3, "variable",
               {"v_leitfaehloesung", "v_cal_alpha_komp_lin", "v_cal_temperature", "v_auto_hold_bei_cal"});
    expected.emplace_back(2, "menu mn_concentrate_table");
    AddEntries(expected, 3, "variable", {"v_select_substance"});
    AddEntries(expected, 3, "method", {"m_process_table", "m_anz_stp"});
    AddEntries(expected, 3, "variable",
               {"v_ausw_stuetzpunkt_lv5", "v_table_concentration", "v_table_temp_lv5", "v_table_conductivity",
                "v_table_status_lv5"});
    expected.emplace_back(2, "menu mn_stoff_parameter");
    AddEntries(expected, 3, "method", {"m_anz_stuetzpunkte"});
    AddEntries(expected, 3, "variable", {"v_ausw_stuetzpunkt"});
    AddEntries(expected, 3, "method", {"m_tk_tab_temperature"});
    AddEntries(expected, 3, "variable", {"v_alpha_tk_tab", "v_table_status_lv6"});
    expected.emplace_back(2, "menu mn_diagnose");
    AddEntries(expected, 3, "variable",
               {"v_auswahl_diag", "v_fehlerstatus", "v_fehlerstromzuordnung", "v_fehlerstromverzoegerung"});
    AddEntries(expected, 3, "method", {"m_verriegelung_method"});
    expected.emplace_back(2, "menu mn_service_und_simulation");
    AddEntries(expected, 3, "variable", {"v_diagnosecode", "v_software_version", "v_hardware_version"});
    AddEntries(expected, 3, "method", {"m_set_default"});
    AddEntries(expected, 3, "variable", {"v_ao_simulation", "v_ao_simulation_value"});
    expected.emplace_back(2, "menu mn_service");
    AddEntries(expected, 3, "variable", {"tag"});
    expected.emplace_back(1, "menu device_data");
    AddEntries(expected, 2, "variable",
               {"tag", "descriptor", "message", "date", "device_id", "final_assembly_number", "write_protect",
                "universal_revision", "transmitter_revision"});
    expected.emplace_back(1, "menu hart_specific");
    AddEntries(expected, 2, "variable",
               {"polling_address", "response_preambles", "burst_mode_select", "burst_command_number"});

    // The two dynamic variables follow (what they resolve to is the arrays'
    // business), then the output current.
    const auto shapes = Shapes(SplitLines(result.out));
    // The 3 are the two dynamic variables and the output current. This has to be asserted before
    // the next lines, which take a prefix of expected.size() entries and the last element.
    ASSERT_EQ(shapes.size(), expected.size() + 3);
    // Compares the leading part alone, so the two dynamic variables are counted above but their
    // names are not checked.
    EXPECT_EQ(decltype(expected)(shapes.begin(), shapes.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(shapes.back(), std::make_pair(size_t{1}, std::string("variable v_output_current; qualifiers 0")));
}

TEST(MenuCommand, DefaultsToTheRootMenuInEnglish) {
    const auto plain = RunCli({"menu"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The whole output is compared, so both defaults, the menu and the language, are covered by
    // one check.
    EXPECT_EQ(plain.out, RunCli({"menu", "root_menu", "--lang", "en"}).out);
    EXPECT_EQ(SplitLines(plain.out).front(), "Online  (menu root_menu)");
}

TEST(MenuCommand, LabelsInTheChosenLanguage) {
    // The root menu's label has its own French and Japanese text, while the label below it falls
    // back to the default in both. Each language is therefore checked on a translated label or a
    // fallback, and the second line shows that the choice is made label by label.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"de", "Online  (menu root_menu)", "  Matrixgruppenwahl  (menu mn_matrix_parameters_lf)"},
        {"fr", "Exploitation  (menu root_menu)", "  Matrix group sel.  (menu mn_matrix_parameters_lf)"},
        {"kt", "onnrainn  (menu root_menu)", "  Matrix group sel.  (menu mn_matrix_parameters_lf)"},
        {"en", "Online  (menu root_menu)", "  Matrix group sel.  (menu mn_matrix_parameters_lf)"},
    };
    for (const auto& [language, first, second] : cases) {
        const auto result = RunCli({"menu", "--lang", language});
        ASSERT_EQ(result.status, 0) << result.err;
        const Lines lines = SplitLines(result.out);
        // Stops the test here if the output is too short, since the two checks below index the
        // lines directly.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], first) << language;
        EXPECT_EQ(lines[1], second) << language;
    }
}

TEST(MenuCommand, VariablesShowTheValueTheHostHoldsAsTheHostShowsIt) {
    // The quotes around TT-101 belong to the argument's own syntax for a string value and do not
    // appear in the output. The remaining variables get no value.
    const auto result =
        RunCli({"menu", "device_data", "--offline", "--set", "tag=Str:\"TT-101\"", "--set", "write_protect=UI1:1", "--lang", "de"});
    ASSERT_EQ(result.status, 0) << result.err;
    // A second host, given the same value as the command line gave with UI1:1, supplies the
    // expected text through ValueText, so the German wording of the value is not fixed in this
    // test.
    auto host = NewHost();
    host->DeclareAll();
    host->values->Set("write_protect", host::Variant::Byte(1));
    const std::string write_protect = hartcomps::ValueText(*host, "write_protect", Language::German);
    const Lines lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), 10u);
    for (size_t i = 1; i < lines.size(); ++i) {
        // The two spaces and the bracket after the value make the match cover the whole value:
        // "TT-101" followed by more characters would not pass. Variables without a value read
        // "Empty".
        const std::string value = i == 1 ? " = TT-101  (" : i == 7 ? " = " + write_protect + "  (" : " = Empty  (";
        EXPECT_NE(lines[i].find(value), std::string::npos) << lines[i];
    }
}

TEST(MenuCommand, HelpDocumentsMenuAndLanguage) {
    const auto result = RunCli({"--help"});
    ASSERT_EQ(result.status, 0);
    for (const char* word : {"menu [MENU]", "--lang en|de|fr|kt"}) {
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
}

// ---- Marks, on a host whose definitions this test changes after computing them.

class MenuMarks : public ::testing::Test {
protected:
    // Comes before the test bodies because Computed looks items up by name and kind. GoogleTest
    // creates a new fixture for each test, so definitions changed in one do not reach the next.
    void SetUp() override { host->DeclareAll(); }

    // Returns a reference to the host's own definition object, so what a test changes through it
    // is what Tree prints afterwards. Impl has to fit the kind, as MenuDefImpl fits KIND_MENU.
    template <class Impl>
    Impl& Computed(const std::string& name, int32_t kind) {
        const auto item = host->Find(name, kind);
        host->EnsureComputed(item);
        // A cast to a reference throws std::bad_cast when Impl is the wrong type, which fails the
        // test at this point.
        return dynamic_cast<Impl&>(*item->DefinitionObject());
    }

    // Builds a menu entry from name and kind without looking the item up in the host, which is how
    // a menu here can refer to an item that is not declared.
    host::MenuItemPtr Entry(const std::string& name, int32_t kind) {
        auto id = std::make_shared<hartcomps::ItemIdImpl>(host->session);
        id->name = id->Keep(name);
        id->kind = kind;
        auto item = std::make_shared<hartcomps::MenuItemImpl>(host->session);
        item->item = id;
        item->item_set = true;
        return item;
    }

    // Prints straight from the fixture's host instead of going through RunCli, because the changed
    // definitions exist in this host alone.
    Lines Tree(const std::string& menu, Language language) {
        std::ostringstream out;
        cli::PrintMenuTree(*host, menu, language, {}, out);
        return SplitLines(out.str());
    }

    std::unique_ptr<hartcomps::HostModel> host = NewHost();
};

TEST_F(MenuMarks, InvalidItemsCyclesUndeclaredItemsAndLabelsFallingBackToNames) {
    auto& menu = Computed<hartcomps::MenuDefImpl>("mn_service", host::KIND_MENU);
    auto list = std::make_shared<hartcomps::MenuItemListImpl>(host->session);
    // One entry for each situation: an invalid variable, the menu inside itself, an invalid
    // method, an undeclared name, and a variable without a label.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int32_t>>{{"tag", host::KIND_VARIABLE},
                                                                                  {"mn_service", host::KIND_MENU},
                                                                                  {"m_set_default", host::KIND_METHOD},
                                                                                  {"v_nowhere", host::KIND_VARIABLE},
                                                                                  {"write_protect", host::KIND_VARIABLE}}) {
        list->entries.push_back({Entry(name, kind), false});
    }
    // Replaces the computed entries; from here on mn_service is its own child.
    menu.items = list;
    auto& tag = Computed<hartcomps::VariableDefImpl>("tag", host::KIND_VARIABLE);
    tag.label = tag.Keep("Tag|de|Messstelle");
    // Invalidity adds a mark but hides nothing: the line still shows the translated label and the
    // value.
    tag.validity = false;
    auto& method = Computed<hartcomps::MethodDefImpl>("m_set_default", host::KIND_METHOD);
    // An empty label and, for write_protect below, an absent one are two different states, and
    // both must end in the item's name being shown.
    method.label = method.Keep("");
    method.valid = false;
    Computed<hartcomps::VariableDefImpl>("write_protect", host::KIND_VARIABLE).label.reset();
    host->values->Set("write_protect", host::Variant::Byte(1));

    // The inner mn_service line keeps its label but has no entries under it, which ends the
    // recursion. v_nowhere has no definition to take a label from, so its name stands in, and no
    // value is printed.
    EXPECT_EQ(Tree("mn_service", Language::German),
              (Lines{"Benutzer Info  (menu mn_service)",
                     "  Messstelle = Empty  (variable tag; invalid)",
                     "  Benutzer Info  (menu mn_service; contains itself, not expanded again)",
                     "  m_set_default  (method m_set_default; invalid)",
                     "  v_nowhere  (variable v_nowhere; not declared)",
                     "  write_protect = " + hartcomps::ValueText(*host, "write_protect", Language::German) +
                         "  (variable write_protect)"}));
}

// The cycle check looks at the menus on the path down to an entry, not at those already printed; a
// check on the latter would wrongly mark the second sibling.
TEST_F(MenuMarks, AMenuMayAppearTwiceWhenItIsNotItsOwnAncestor) {
    auto& menu = Computed<hartcomps::MenuDefImpl>("hart_specific", host::KIND_MENU);
    auto list = std::make_shared<hartcomps::MenuItemListImpl>(host->session);
    list->entries.push_back({Entry("mn_service", host::KIND_MENU), false});
    list->entries.push_back({Entry("mn_service", host::KIND_MENU), false});
    menu.items = list;
    const Lines tree = Tree("hart_specific", Language::English);
    // The menu's own line, then twice the line of mn_service and its one entry.
    ASSERT_EQ(tree.size(), 5u);
    // Equal lines show that the second appearance carries no mark, and the next check that it is
    // expanded like the first.
    EXPECT_EQ(tree[1], tree[3]);
    EXPECT_EQ(tree[2], tree[4]);
    EXPECT_EQ(tree[3], "  User information  (menu mn_service)");
}

}  // namespace
