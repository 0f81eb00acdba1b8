// The host library's command, menu, method, relation, array and collection
// objects: list ordering, indexed access, the byte buffer, tracing and faults.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/groups.h"
#include "host/error.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/relations.h"
#include "hartcomps/model/variables.h"

namespace {

using namespace hartcomps;

// These tests drive the host objects directly and then read their public state, such as entries,
// bytes, flags and mask, to see what each call left behind. Make builds the objects on the
// fixture's session, which also records their calls, so the tracing and fault tests steer that
// session and compare its lines. ExpectHostError checks calls that must fail by the code of the
// error they throw. Objects are compared by pointer, so a test can tell which of several
// equal-looking entries it got back.
class HartcompsObjectsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with its own session. Expected
    // trace names such as DataItem#1 depend on that numbering starting afresh.
    SessionPtr session = std::make_shared<Session>();
    // A recording session keeps the traced objects (which hold it) until the entry ends.
    void TearDown() override { session->EndEntry(); }

    // The session goes in as the first constructor argument and the rest follow it, so
    // Make<CommandDefImpl>(transactions) constructs CommandDefImpl(session, transactions).
    template <class T, class... Args>
    std::shared_ptr<T> Make(Args&&... args) {
        return std::make_shared<T>(session, std::forward<Args>(args)...);
    }
};

// Only host::Error is caught here; an exception of another type leaves the helper and fails the
// test. The checks are non-fatal, so a loop over bad values goes on to the next one.
template <class F>
void ExpectHostError(int32_t code, F&& call) {
    try {
        call();
        ADD_FAILURE() << "no host::Error thrown";
    } catch (const host::Error& e) {
        EXPECT_EQ(e.Code(), code) << e.Description();
    }
}

TEST_F(HartcompsObjectsTest, AddAtFrontThreeTimesReversesDataItems) {
    auto list = Make<DataItemListImpl>();
    std::vector<host::DataItemPtr> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(Make<DataItemImpl>());
        // Position 1 puts each item before the current first entry, so the order grows as 0, then
        // 1 0, then 2 1 0.
        list->Add(items.back(), 1, false);
    }
    ASSERT_EQ(list->entries.size(), 3u);
    EXPECT_EQ(list->entries[0].item, items[2]);
    EXPECT_EQ(list->entries[1].item, items[1]);
    EXPECT_EQ(list->entries[2].item, items[0]);
}

// Every positional list: 0, negative or past the end appends; p >= 1 inserts
// before the p-th entry.
TEST_F(HartcompsObjectsTest, PositionRuleOfPositionalLists) {
    // In the last case three appends give 0 1 2, and position 3 then puts entry 3 before the third
    // entry, giving 0 1 3 2. With only two entries present, position 3 is past the end and
    // appends. Position 1 on an empty list simply makes the first entry.
    const struct {
        std::vector<int32_t> positions;  // for entries 0, 1, 2, ... in turn
        std::vector<int> order;          // resulting order of those entries
    } cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0, 0, 2}, {0, 2, 1}},
        {{0, 0, 3}, {0, 1, 2}},
        {{0, 9, -1}, {0, 1, 2}},
        {{0, 0, 0, 3}, {0, 1, 3, 2}},
    };
    // Turns a list back into the numbers of its entries in the order they were added, matching by
    // pointer. An entry that matches nothing contributes no number, so the result comes out short
    // and the comparison fails. The pointer_of argument covers the different field names, item and
    // element.
    auto order_of = [](const auto& entries, const auto& added, auto pointer_of) {
        std::vector<int> order;
        for (const auto& e : entries) {
            for (size_t i = 0; i < added.size(); ++i) {
                if (pointer_of(e) == added[i]) order.push_back(static_cast<int>(i));
            }
        }
        return order;
    };
    for (const auto& c : cases) {
        auto data = Make<DataItemListImpl>();
        auto menu = Make<MenuItemListImpl>();
        auto array = Make<ArrayElementListImpl>();
        std::vector<host::DataItemPtr> data_added;
        std::vector<host::MenuItemPtr> menu_added;
        std::vector<host::ArrayElementPtr> array_added;
        // The three lists take the same positions in step, so one expected order serves them all.
        for (const int32_t p : c.positions) {
            data_added.push_back(Make<DataItemImpl>());
            menu_added.push_back(Make<MenuItemImpl>());
            array_added.push_back(Make<ArrayElementImpl>());
            data->Add(data_added.back(), p, false);
            menu->Add(menu_added.back(), p, true);
            array->Add(array_added.back(), p, false);
        }
        const std::string label = "positions " + testing::PrintToString(c.positions);
        EXPECT_EQ(order_of(data->entries, data_added, [](const auto& e) { return e.item; }), c.order) << label;
        EXPECT_EQ(order_of(menu->entries, menu_added, [](const auto& e) { return e.item; }), c.order) << label;
        EXPECT_EQ(order_of(array->entries, array_added, [](const auto& e) { return e.element; }), c.order) << label;
    }
}

TEST_F(HartcompsObjectsTest, ArrayElementListIsOneBased) {
    auto list = Make<ArrayElementListImpl>();
    auto first = Make<ArrayElementImpl>();
    auto second = Make<ArrayElementImpl>();
    list->Add(first, 0, false);
    list->Add(second, 0, false);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Item(1), first);
    EXPECT_EQ(list->Item(2), second);
    // With two entries, 0 and 3 lie just outside the valid range 1 to 2. INT32_MIN matters because
    // subtracting 1 from it to get a zero-based index would overflow, so the range has to be
    // checked first.
    for (const int32_t bad : {0, 3, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(bad);
        ExpectHostError(host::DISP_E_BADINDEX_CODE, [&] { list->Item(bad); });
    }
}

TEST_F(HartcompsObjectsTest, ByteBufferTextAndBytes) {
    auto buffer = Make<ByteBufferImpl>();
    EXPECT_EQ(buffer->GetText(), "");

    buffer->SetSize(4);
    EXPECT_EQ(buffer->bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    buffer->SetByte(0, 'h');
    buffer->SetByte(1, 'i');
    // The buffer holds h, i, 0, 0 and the text ends before the first zero.
    EXPECT_EQ(buffer->GetText(), "hi");

    // Text grows the buffer to hold its terminating zero...
    buffer->SetText("hello");
    EXPECT_EQ(buffer->bytes, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', 0}));
    EXPECT_EQ(buffer->GetByte(4), 'o');
    // ...and never shrinks it; the rest is kept.
    buffer->SetText("ab");
    // The new text and its terminator take the first three bytes, so the zero replaces the first l
    // while the second l, the o and the old terminator stay.
    EXPECT_EQ(buffer->bytes, (std::vector<uint8_t>{'a', 'b', 0, 'l', 'o', 0}));
    EXPECT_EQ(buffer->GetText(), "ab");

    buffer->SetSize(2);  // no terminator left: the text is the whole buffer
    EXPECT_EQ(buffer->GetText(), "ab");
    buffer->SetSize(3);
    // A byte gained by growing reads as zero.
    EXPECT_EQ(buffer->GetByte(2), 0);

    ExpectHostError(host::E_INVALIDARG_CODE, [&] { buffer->SetSize(-1); });
    // The size is 3 here, so the valid indexes are 0 to 2 and 3 is the first one past the end.
    for (const int32_t bad : {-1, 3, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(bad);
        ExpectHostError(host::DISP_E_BADINDEX_CODE, [&] { buffer->GetByte(bad); });
        ExpectHostError(host::DISP_E_BADINDEX_CODE, [&] { buffer->SetByte(bad, 1); });
    }
    // The rejected resize and the rejected writes left both the size and the contents unchanged.
    EXPECT_EQ(buffer->bytes, (std::vector<uint8_t>{'a', 'b', 0}));
}

TEST_F(HartcompsObjectsTest, DefinitionsHandBackWhatTheHostGave) {
    auto transactions = Make<TransactionListImpl>();
    auto command = Make<CommandDefImpl>(transactions);
    EXPECT_EQ(command->Transactions(), transactions);
    // Response codes are optional: the getter answers null until they are set, whereas the
    // transactions come with the constructor.
    EXPECT_EQ(command->ResponseCodes(), nullptr);
    auto codes = Make<ResponseCodeListImpl>();
    command->SetResponseCodes(codes);
    EXPECT_EQ(command->ResponseCodes(), codes);

    auto classes = Make<MethodClassSetImpl>();
    auto method = Make<MethodDefImpl>(classes);
    EXPECT_EQ(method->ClassSet(), classes);
    EXPECT_TRUE(method->IsValid());
    for (const int32_t bad : {-1, 32}) {
        ExpectHostError(host::E_INVALIDARG_CODE, [&] { classes->SetFlag(bad, true); });
    }
    // 31 is the highest flag accepted, next to the rejected 32.
    classes->SetFlag(31, true);
    EXPECT_TRUE(classes->IsSet(31));

    // Status classes 0 to 31, output class flags 0 and 1: kept in fixed arrays.
    auto status = Make<StatusClassSetImpl>();
    auto output = Make<OutputClassImpl>();
    for (const int32_t bad : {-1, 32}) {
        ExpectHostError(host::E_INVALIDARG_CODE, [&] { status->SetFlag(bad, true); });
    }
    for (const int32_t bad : {-1, 2}) {
        ExpectHostError(host::E_INVALIDARG_CODE, [&] { output->SetFlag(bad, true); });
    }
    status->SetFlag(31, true);
    output->SetFlag(1, false);
    EXPECT_EQ(status->flags.SetIndexes(), std::vector<int32_t>{31});
    // The optional keeps a flag that was never given (nullopt) apart from one explicitly given as
    // false.
    EXPECT_EQ(output->flags, (std::array<std::optional<bool>, 2>{std::nullopt, false}));

    auto array = Make<ArrayDefImpl>();
    EXPECT_EQ(array->Elements(), nullptr);
    // Going to the item view and back must yield the same object, not a copy.
    EXPECT_EQ(array->AsItem()->AsArray(), array);
    EXPECT_EQ(method->AsItem()->AsMethod(), method);
}

// GetEnumValue finds the first entry of a value, whatever the order the
// entries came in, and entries added after a lookup.
TEST_F(HartcompsObjectsTest, EnumerationEntriesFoundByValue) {
    auto type = Make<TypeDefImpl>();
    std::vector<host::EnumValuePtr> entries;
    // Entry objects are kept in the order added, so entries[i] identifies the i-th one even when
    // values repeat.
    const auto add = [&](int32_t value) {
        entries.push_back(Make<EnumValueImpl>());
        type->AddEnumValue(value, entries.back());
    };
    for (const int32_t value : {1, 3, 3, 7}) add(value);  // in order, as the component adds them
    // Value 3 was added as entries 1 and 2, and the earlier one wins.
    EXPECT_EQ(type->GetEnumValue(3), entries[1]);
    EXPECT_EQ(type->GetEnumValue(7), entries[3]);
    // 2 falls in the gap between 1 and 3, so a search that stops at the nearest value would be
    // caught here.
    ExpectHostError(host::DISP_E_BADINDEX_CODE, [&] { type->GetEnumValue(2); });
    for (const int32_t value : {0, 3, 5}) add(value);  // now out of order
    EXPECT_EQ(type->GetEnumValue(0), entries[4]);
    // The later 3 is entry 5, added after lookups had already run; it must not displace entry 1.
    EXPECT_EQ(type->GetEnumValue(3), entries[1]);
    EXPECT_EQ(type->GetEnumValue(5), entries[6]);
    ExpectHostError(host::DISP_E_BADINDEX_CODE, [&] { type->GetEnumValue(8); });
    // These become entries 7, 8 and 9. The distance between INT32_MIN and INT32_MAX does not fit
    // in int32_t, so neither subtracting values nor sizing a table by their range would work.
    for (const int32_t value : {INT32_MAX, INT32_MIN, INT32_MAX}) add(value);  // far apart
    EXPECT_EQ(type->GetEnumValue(INT32_MAX), entries[7]);
    EXPECT_EQ(type->GetEnumValue(INT32_MIN), entries[8]);
    EXPECT_EQ(type->GetEnumValue(3), entries[1]);
    ExpectHostError(host::DISP_E_BADINDEX_CODE, [&] { type->GetEnumValue(2); });
}

TEST_F(HartcompsObjectsTest, CallsAreTraced) {
    session->BeginEntry(true);
    auto item = Make<DataItemImpl>();
    auto list = Make<DataItemListImpl>();
    auto elements = Make<ArrayElementListImpl>();
    item->SetMask(248);
    list->Add(item, 1, false);
    item->SetConstant(host::Variant::Integer(67));
    item->SetReference(nullptr);
    elements->Count();
    EXPECT_THROW(elements->Item(1), host::Error);
    // A call with a result shows it after an arrow, and one that throws ends in the failure mark.
    // Building the objects leaves no line.
    EXPECT_EQ(session->Lines(), (std::vector<std::string>{
                                    "DataItem#1.SetMask(248)",
                                    "DataItemList#2.Add(DataItem#1, 1, false)",
                                    "DataItem#1.SetConstant(I2:67)",
                                    "DataItem#1.SetReference(Nothing)",
                                    "ArrayElementList#3.Count() -> 0",
                                    "ArrayElementList#3.Item(1) !! failed",
                                }));
    // The failing Item call counts as well, which makes six.
    EXPECT_EQ(session->Calls(), 6);
    // The separate flag tells a reference explicitly set to Nothing from one never set, as the
    // pointer is null in both cases.
    EXPECT_TRUE(item->reference_set);
    EXPECT_EQ(item->reference, nullptr);
}

TEST_F(HartcompsObjectsTest, InjectedFailureStopsTheSecondCall) {
    auto item = Make<DataItemImpl>();
    // The failure point is set before the entry begins and must still hold inside it, where the
    // two SetMask calls are host calls 1 and 2.
    session->SetFailAt(2);
    session->BeginEntry(true);
    item->SetMask(1);
    ExpectHostError(host::E_FAIL_CODE, [&] { item->SetMask(2); });
    // The lines stay readable after the entry ends. TearDown ends it once more, so EndEntry has to
    // tolerate a repeated call.
    session->EndEntry();
    // The injected failure strikes before the setter stores its value, so the mask from the first
    // call remains.
    EXPECT_EQ(item->mask, 1);
    ASSERT_EQ(session->Lines().size(), 2u);
    EXPECT_EQ(session->Lines()[0], "DataItem#1.SetMask(1)");
    EXPECT_EQ(session->Lines()[1], "DataItem#1.SetMask(2) !! host call 2 failed (fault injection)");
}

}  // namespace
