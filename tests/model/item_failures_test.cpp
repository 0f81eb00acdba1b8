// A host that degrades per item: one value of the wrong type fails the items
// that compare it, and the views show everything else, mark those items with
// their error and end with status 1 naming them.
#include <gtest/gtest.h>

#include "hartcomps/model/item_failures.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Checks error collection per item, first on the ItemFailures object alone and then through whole
// command runs. Attempt runs a step for a named item and turns a host::Error into a false result
// plus a stored text, which Of looks up and Report prints with a closing summary. The command runs
// then show that text reaching both the output, beside the failed item, and the error stream,
// along with the exit status.
TEST(ItemFailures, KeepsTheFirstErrorOfEachItemInOrder) {
    hartcomps::ItemFailures failures;
    EXPECT_TRUE(failures.Attempt("a", [] {}));
    EXPECT_FALSE(failures.Attempt("b", [] { throw host::Error(1, "S", "first"); }));
    EXPECT_FALSE(failures.Attempt("b", [] { throw host::Error(1, "S", "second"); }));
    EXPECT_FALSE(failures.Attempt("c", [] { throw host::Error(1, "T", "third"); }));
    EXPECT_EQ(failures.Of("a"), nullptr);
    ASSERT_NE(failures.Of("b"), nullptr);
    // The stored text joins the error's source and description; its code does not appear.
    EXPECT_EQ(*failures.Of("b"), "S: first");
    std::ostringstream err;
    failures.Report(err);
    // Item b failed twice but is reported and counted once, so the summary says 2 items, in order
    // of failure.
    EXPECT_EQ(err.str(), "zorqlt: b: S: first\nzorqlt: c: T: third\nzorqlt: 2 items failed: b, c\n");
}

constexpr const char* kMismatch = "ZOR_GEN_2.v_ao_simulation_value: type mismatch: the value cannot be compared with 1";

TEST(ItemFailures, EachViewShowsTheRestAndMarksTheFailedItem) {
    // The override goes to v_ao_simulation, but the item that fails is v_ao_simulation_value,
    // which compares it with 1. The string x is not a number, so that comparison cannot be made.
    const std::string bad = "v_ao_simulation=Str:\"x\"";
    const struct {
        std::vector<std::string> args;
        std::string marked;  // the failed item's line in the output
        std::string other;   // a line of another item, shown all the same
    } cases[] = {
        {{"menu", "--set", bad}, std::string("v_ao_simulation_value  (variable v_ao_simulation_value; error ") +
                                     kMismatch + ")",
         "Cell constant = "},
        {{"menu", "--offline", "--set", bad},
         std::string("v_ao_simulation_value  (variable v_ao_simulation_value; error ") + kMismatch + ")",
         "Cell constant = "},
        {{"read", "v_ao_simulation_value", "v_zellkonstante", "--no-upload", "--set", bad},
         std::string("v_ao_simulation_value = (error ") + kMismatch + ")", "v_zellkonstante =  1.9800 1/cm"},
        {{"describe", "v_ao_simulation_value", "v_zellkonstante", "--set", bad},
         std::string("error: \"") + kMismatch + "\"", "name: v_zellkonstante"},
    };
    for (const auto& c : cases) {
        const auto result = RunCli(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        // The status is 1 even though the view was printed to its end.
        EXPECT_EQ(result.status, 1) << what << result.err;
        EXPECT_NE(result.out.find(c.marked), std::string::npos) << what << result.out;
        EXPECT_NE(result.out.find(c.other), std::string::npos) << what << result.out;
        EXPECT_NE(result.err.find(std::string("zorqlt: v_ao_simulation_value: ") + kMismatch), std::string::npos)
            << what << result.err;
        // A single failure uses the singular form, and the newline in the expected text shows that
        // no further name follows.
        EXPECT_NE(result.err.find("zorqlt: 1 item failed: v_ao_simulation_value\n"), std::string::npos)
            << what << result.err;
    }
}

TEST(ItemFailures, AViewWithoutFailuresEndsWithStatusZero) {
    // A byte compares with 1 by value, so the same override with a numeric type raises no error.
    const auto result = RunCli({"menu", "--offline", "--set", "v_ao_simulation=UI1:1"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("failed"), std::string::npos) << result.err;
}

}  // namespace
