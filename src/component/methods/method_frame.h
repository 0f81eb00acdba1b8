// The frame every method body runs in: its locals, the method context, the
// prompts with the locals handed over before each, the abort check after
// the calls that need it, the abort epilogue, the two status reports, and
// reading and writing device parameters through variable_array_index.
//
// A body declares its locals first (byte buffers are sized on the spot),
// then calls Start(), then performs its steps one call per line. When an
// abort check finds the run aborted (and the body is not itself running as
// an abort method), the epilogue runs and the body is left at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/procedures.h"
#include "methods/method_table.h"

namespace zorqlt {

class MethodFrame {
public:
    // Runs one body: its steps, the final abort check, the epilogue if aborted.
    static void Run(MethodBodyProc body, const Host& host, const std::string& name, const host::ObjectPtr& obj,
                    bool& in_abort);

    // ---- Locals, in declaration order (the order the prompts receive them).
    int32_t& Long(std::string_view name);
    uint8_t& Byte(std::string_view name);
    float& Single(std::string_view name);
    std::vector<int32_t>& Ids(std::string_view name, size_t size);
    // A byte buffer made by the host and sized now; `passed` false keeps it
    // out of the locals handed to prompts.
    host::ByteBufferPtr Buffer(std::string_view name, int32_t size, bool passed = true);

    // Obtains the method context (and its companion interface) for this run.
    void Start();
    host::MethodContext& Context() { return *context_; }

    // ---- Prompts: locals handed over first, abort check after.
    void Acknowledge(std::string_view prompt, const host::Variant& ids = NoIds());
    int32_t SelectFromList(std::string_view prompt, std::string_view options, const host::Variant& ids = NoIds());
    int32_t EditDeviceValue(std::string_view prompt, std::string_view variable, const host::Variant& ids = NoIds());
    void Delay(int32_t seconds, std::string_view prompt, const host::Variant& ids = NoIds());
    static host::Variant NoIds() { return host::Variant::Integer(0); }
    static host::Variant PromptIds(const std::vector<int32_t>& ids) { return host::Variant::LongArray(ids); }

    // ---- Runtime calls followed by the abort check.
    void Send(int32_t command, const host::ByteBufferPtr& status);
    void DisplayResponseStatus(int32_t command, int32_t code);
    void DisplayCommStatus(int32_t bit);
    void DisplayXmtrStatus(std::string_view variable, int32_t bit);
    void GetMoreStatus(const host::ByteBufferPtr& status, const host::ByteBufferPtr& xmtr_status);
    int32_t GetVariableId(std::string_view variable);
    void GetStatusCodeString(std::string_view variable, int32_t value, const host::ByteBufferPtr& into);
    // ProcessAbort and its abort check: leaves the body unless it runs as an abort method.
    void Abort();
    void AddAbortMethod(std::string_view method);

    // ---- Context calls without an abort check.
    int16_t IntValue(std::string_view variable);
    void AssignLong(std::string_view variable, int32_t value);

    // ---- Reports after Send; each returns whether it showed something.
    bool ResponseCodeReport(int32_t command, const host::ByteBufferPtr& status);
    bool CommStatusReport(const host::ByteBufferPtr& status);
    // Both reports, each followed by an abort when it showed something.
    void AbortOnReports(int32_t command, const host::ByteBufferPtr& status);
    // One message per communication-status bit set in `bits`, mask stepped 2, 4, ... 64.
    void ShowCommStatusBits(uint8_t bits);

    // ---- Device parameter n (an element of variable_array_val).
    void ReadParameter(int32_t n, const host::ByteBufferPtr& status);
    void WriteParameter(int32_t n, const host::ByteBufferPtr& status);

    const Host& GetHost() const { return host_; }
    bool InAbort() const { return in_abort_; }

    // The abort check; public for the few bodies that check after their own steps.
    void AbortCheck();
    // For the one body whose steps end without the final abort check.
    void EndWithoutAbortCheck() { final_check_ = false; }

private:
    MethodFrame(const Host& host, const std::string& name, const host::ObjectPtr& obj, bool& in_abort)
        : host_(host), name_(name), obj_(obj), in_abort_(in_abort) {}
    void HandOverLocals();
    void Epilogue();

    // Each local's storage is shared with the references the prompts receive,
    // so a host that writes through one changes the local.
    struct Local {
        std::string name;
        std::variant<std::shared_ptr<int32_t>, std::shared_ptr<uint8_t>, std::shared_ptr<float>,
                     std::shared_ptr<std::vector<int32_t>>, host::ByteBufferPtr>
            value;
        bool passed = true;
    };
    template <class T>
    T& Declare(std::string_view name, T initial);

    const Host& host_;
    const std::string& name_;
    const host::ObjectPtr& obj_;
    bool& in_abort_;
    std::vector<Local> locals_;
    host::MethodContextPtr context_;
    host::ObjectPtr aux_;
    bool handed_over_once_ = false;
    bool final_check_ = true;
};

}  // namespace zorqlt
