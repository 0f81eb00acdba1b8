// A failing host call ends an Init operation with the host's error; what was
// declared before it stays declared.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using namespace testing_support;
using hartcomps::InitOperation;

// Counts the declared items. The test uses only the difference between two counts, so items
// declared by the setup do not matter.
size_t DeclaredCount(hartcomps::HostModel& host) { return host.model->items->InOrder().size(); }

class InitFailsAtEveryCall : public ::testing::TestWithParam<InitOperation> {};

TEST_P(InitFailsAtEveryCall, ErrorReachesTheHostAndEarlierItemsStay) {
    const InitOperation op = GetParam();
    // The undisturbed run: which host calls complete an item's declaration.
    std::vector<std::string> calls;
    {
        auto host = NewHost();
        host->DeclareAll(op);
        // Recorded after the same setup as the failing runs below, so entry n - 1 of this list is
        // the call that fails when the fault is set to n.
        calls = Traced(*host, [&] { host->RunInit(op); });
    }
    // Call numbers start at 1. Each one gets a new host, so a half-finished Init cannot influence
    // the next round.
    for (size_t n = 1; n <= calls.size(); ++n) {
        auto host = NewHost();
        host->DeclareAll(op);
        const size_t before = DeclaredCount(*host);
        // Set only after DeclareAll, so that the setup itself runs undisturbed.
        host->session->SetFailAt(static_cast<int64_t>(n));
        host->session->BeginEntry(false);
        try {
            host->RunInit(op);
            ADD_FAILURE() << "call " << n << " did not fail";
        } catch (const host::Error& e) {
            EXPECT_EQ(e.Code(), host::E_FAIL_CODE);
            EXPECT_EQ(e.Description(), "host call " + std::to_string(n) + " failed (fault injection)");
        }
        // Reached whether or not RunInit threw, so the entry begun above is closed in both cases.
        host->session->EndEntry();
        size_t completed = 0;
        // Looks only at the calls before the failing one. With n = 5 it reads calls[0] to
        // calls[3]; the failing call is calls[4] and must not count, even when it is itself an
        // Add.
        for (size_t i = 0; i + 1 < n; ++i) {
            // An item counts as declared once it is added to the item collection. Requiring the
            // match at position 0 leaves out other lists, such as "ItemIdList#2.Add(...)".
            if (calls[i].find("ItemCollection#") == 0 && calls[i].find(".Add(") != std::string::npos) ++completed;
        }
        ASSERT_EQ(DeclaredCount(*host) - before, completed) << "failing call " << n << ": " << calls[n - 1];
    }
}

INSTANTIATE_TEST_SUITE_P(AllInits, InitFailsAtEveryCall,
                         ::testing::Values(InitOperation::Variables, InitOperation::Commands, InitOperation::Menus,
                                           InitOperation::Methods, InitOperation::Relations, InitOperation::Arrays,
                                           InitOperation::Collections),
                         [](const auto& info) { return std::string(hartcomps::InitName(info.param)); });

// The output has the entry line at index 0, so host call 4 stands at index 4, followed by the
// result line.
TEST(FailAt, CommandLineEndsWithTheErrorAndStatusOne) {
    const auto result = RunCli({"trace", "InitCommands", "--fail-at", "4"});
    EXPECT_EQ(result.status, 1);
    const auto lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "ItemIdList#2.Add(ItemId#5, 0, 0) !! host call 4 failed (fault injection)");
    EXPECT_EQ(lines[5], "=> error 0x80004005 ZORHartComps.ItemIdList.Add: host call 4 failed (fault injection)");
    EXPECT_NE(result.err.find("InitCommands failed"), std::string::npos);
}

// Creating an object counts as a host call too. The three lines are the entry, the failed creation
// and the result.
TEST(FailAt, ACreationCanFailToo) {
    const auto result = RunCli({"trace", "InitVariables", "--fail-at", "1"});
    EXPECT_EQ(result.status, 1);
    const auto lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "new VariableDef !! host call 1 failed (fault injection)");
}

// A call number that is never reached leaves the operation undisturbed, so it ends with status 0.
TEST(FailAt, PastTheLastCallNothingFails) {
    const auto result = RunCli({"trace", "InitArrays", "--fail-at", "1000"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(SplitLines(result.out).back(), "=> done");
}

}  // namespace
