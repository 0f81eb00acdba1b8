// The prompts receive references to the method's locals: a host that writes
// a local through them during a prompt changes what the body does next; and
// the references themselves read and store the locals' types.
#include <gtest/gtest.h>

#include <algorithm>

#include "locals_writer.h"
#include "method_support.h"

namespace {

using namespace testing_support;

// Runs `method` with a host that writes through the locals as `write` says;
// returns the trace.
std::vector<std::string> RunWriting(MethodRun& run, const std::string& method, LocalsWrite write) {
    hartcomps::HostModel& host = *run.host;
    host::ObjectPtr obj = host.factory->MakeMethodDef();
    bool in_abort = false;
    const auto model = std::make_shared<LocalsWritingModel>(host.model, std::move(write));
    return Traced(host, [&] { host.component->ExecuteMethodBody(host.kernel, model, method, obj, in_abort); });
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& fragment) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(fragment) != std::string::npos;
    }));
}

const std::string kPleaseWait = "Please wait...|de|Bitte warten...";

TEST(LocalsByReference, AWaitThatSetsThePollCounterToZeroEndsThePolling) {
    // The device does not move: five polls, unless the host ends the count at the first wait.
    for (const bool write : {false, true}) {
        MethodRun run("ok,ok,ok,ok,ok,ok");
        const auto trace = RunWriting(run, "m_remote_calibration", [&](host::AutomationCollection& locals, const std::string& prompt) {
            if (prompt != kPleaseWait) return;
            const host::Variant index = locals.ItemByKey("index");
            ASSERT_EQ(index.GetType(), host::Variant::Type::LongRef);
            if (write) index.Assign(host::Variant::Long(0));
        });
        EXPECT_EQ(CountOf(trace, "Delay(1, "), write ? 1u : 5u) << "written: " << write;
        EXPECT_EQ(CountOf(trace, "\"m_kal_menu_abbr\") -> MethodContext"), 1u);
    }
}

TEST(LocalsByReference, ACalibrationStateWrittenDuringAWaitDecidesWhereTheDeviceMayGo) {
    // Measuring, then one poll where the device has not moved, then operating
    // state 1 (calibration state 3), which is where the method expects it
    // unless the host changed the expected state to 2 during the wait.
    for (const bool write : {false, true}) {
        MethodRun run("ok,cancel");
        run.device.Queue({144, {}, {{"v_state_operation_mode", host::Variant::Integer(0)}}});
        run.device.Queue({144, {}, {{"v_state_operation_mode", host::Variant::Integer(0)}}});
        run.device.Queue({144, {}, {{"v_state_operation_mode", host::Variant::Integer(1)}}});
        const auto trace = RunWriting(run, "m_remote_calibration", [&](host::AutomationCollection& locals, const std::string& prompt) {
            if (prompt != kPleaseWait) return;
            const host::Variant state = locals.ItemByKey("kalibrierzustand");
            ASSERT_EQ(state.GetType(), host::Variant::Type::ByteRef);
            EXPECT_EQ(state.ToNumber(), 3) << "the state the step chose";
            if (write) state.Assign(host::Variant::Integer(2));
        });
        EXPECT_EQ(CountOf(trace, "SelectFromList(\"Calibration|de|Kalibration\""), write ? 0u : 1u) << "written: " << write;
    }
}

TEST(LocalsByReference, IdsWrittenDuringAnEntryReachTheNextPrompt) {
    // Calibration solution (operating state 4): the entry, then the running
    // measurement shown with the same ids.
    MethodRun run("12.88,1,cancel");
    run.device.Queue({144, {}, {{"v_state_operation_mode", host::Variant::Integer(4)}}});
    const auto trace = RunWriting(run, "m_remote_calibration", [](host::AutomationCollection& locals, const std::string& prompt) {
        if (prompt != "%[L]{0}") return;
        const host::Variant ids = locals.ItemByKey("ids");
        ASSERT_EQ(ids.GetType(), host::Variant::Type::LongArrayRef);
        ids.Assign(host::Variant::LongArray({7, 8, 9}));
    });
    const auto select = std::find_if(trace.begin(), trace.end(), [](const std::string& l) {
        return l.find("SelectFromList(\"Calibration running MV") != std::string::npos;
    });
    ASSERT_NE(select, trace.end());
    EXPECT_NE(select->find("I4[]:{7,8,9}"), std::string::npos) << *select;
}

TEST(LocalsByReference, TheCollectionHoldsAReferenceToEachLocal) {
    MethodRun run("ok");
    run.Set("v_software_version", host::Variant::Integer(210));
    std::vector<host::Variant::Type> seen;
    RunWriting(run, "m_software_version_anzeige", [&](host::AutomationCollection& locals, const std::string&) {
        for (int32_t i = 1; i <= locals.Count(); ++i) seen.push_back(locals.Item(i).GetType());
        const host::Variant shown = locals.ItemByKey("soft_ver_anzeige");
        EXPECT_FLOAT_EQ(static_cast<float>(shown.ToNumber()), 2.1f);
        shown.Assign(host::Variant::Double(3.25));
        EXPECT_EQ(locals.ItemByKey("soft_ver_anzeige").ToNumber(), 3.25);
    });
    using T = host::Variant::Type;
    EXPECT_EQ(seen, (std::vector<T>{T::LongArrayRef, T::LongRef, T::SingleRef}));
}

TEST(LocalsByReference, ReferencesReadAndStoreInTheTypeTheyReferTo) {
    auto long_local = std::make_shared<int32_t>(5);
    auto byte_local = std::make_shared<uint8_t>(7);
    auto array = std::make_shared<std::vector<int32_t>>(3, 0);
    const auto long_ref = host::Variant::LongRef(long_local);
    const auto byte_ref = host::Variant::ByteRef(byte_local);
    const auto array_ref = host::Variant::LongArrayRef(std::shared_ptr<int32_t>(array, array->data()), array->size());

    EXPECT_TRUE(host::VariantEquals(long_ref, host::Variant::Integer(5)));
    EXPECT_EQ(long_ref.Dereferenced().GetType(), host::Variant::Type::Long);
    long_ref.Assign(host::Variant::Double(70000));
    EXPECT_EQ(*long_local, 70000);
    byte_ref.Assign(host::Variant::Integer(255));
    EXPECT_EQ(*byte_local, 255);
    array_ref.Assign(host::Variant::LongArray({1, 2, 3}));
    EXPECT_EQ(*array, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(array_ref.Dereferenced().AsLongArray(), (std::vector<int32_t>{1, 2, 3}));

    // What does not fit is refused and leaves the local as it was.
    EXPECT_THROW(byte_ref.Assign(host::Variant::Integer(256)), host::Error);
    EXPECT_THROW(long_ref.Assign(host::Variant::Double(1.5)), host::Error);
    EXPECT_THROW(array_ref.Assign(host::Variant::LongArray({1, 2})), host::Error);
    EXPECT_THROW(host::Variant::SingleRef(std::make_shared<float>()).Assign(host::Variant::Double(1e300)), host::Error);
    EXPECT_THROW(host::Variant::Long(1).Assign(host::Variant::Long(2)), host::Error);
    EXPECT_EQ(*byte_local, 255);
    EXPECT_EQ(*long_local, 70000);
}

}  // namespace
