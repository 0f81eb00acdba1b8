/*
 * Runs a method body step by step against the host's method context and applies one abort rule to
 * its steps. A body declares its locals, calls Start to get the context, and only then prompts the
 * user or talks to the device. Prompting steps first hand over the locals by reference, so the
 * context works on the same storage as the body. After a step, a check looks for an abort; outside
 * an abort method it runs the registered abort methods and then throws a private exception that
 * unwinds the body to Run. Inside an abort method the check lets the body go on.
 */
#include "methods/method_frame.h"

#include "frame/automation_collection.h"
#include "frame/errors.h"
#include <algorithm>

#include "methods/binary_shift.h"

namespace zorqlt {

namespace {

// Leaves a body whose run was aborted, after its epilogue; caught only by Run.
struct BodyStopped {};

constexpr int32_t kReadParameterCommand = 144;   // read_unit_parameter
constexpr int32_t kWriteParameterCommand = 145;  // write_unit_parameter
// Both commands act on the parameter whose number this variable holds, so it must be assigned
// before either is sent.
constexpr std::string_view kIndexVariable = "variable_array_index";

}  // namespace

void MethodFrame::Run(MethodBodyProc body, const Host& host, const std::string& name, const host::ObjectPtr& obj,
                      bool& in_abort) {
    MethodFrame frame(host, name, obj, in_abort);
    try {
        body(frame);
        // The context is still null if the body never called Start. The check stays inside the try
        // because it can throw BodyStopped too.
        if (frame.context_ && frame.final_check_) frame.AbortCheck();  // once more when the steps end
    } catch (const BodyStopped&) {
    }
}

template <class T>
T& MethodFrame::Declare(std::string_view name, T initial) {
    // Each value gets its own shared allocation, so the returned reference stays valid when
    // locals_ grows, and references handed to the context share the same storage.
    auto storage = std::make_shared<T>(std::move(initial));
    locals_.push_back(Local{std::string(name), storage});
    return *storage;
}

int32_t& MethodFrame::Long(std::string_view name) { return Declare(name, int32_t{0}); }
uint8_t& MethodFrame::Byte(std::string_view name) { return Declare(name, uint8_t{0}); }
float& MethodFrame::Single(std::string_view name) { return Declare(name, 0.0f); }

// A fixed array: never resized, so references to its elements stay valid.
std::vector<int32_t>& MethodFrame::Ids(std::string_view name, size_t size) {
    return Declare(name, std::vector<int32_t>(size, 0));
}

// A buffer with passed false still lives in locals_ but is left out of the collection given to the
// context.
host::ByteBufferPtr MethodFrame::Buffer(std::string_view name, int32_t size, bool passed) {
    host::ByteBufferPtr buffer = host_.factory.NewByteBuffer();
    buffer->SetSize(size);
    locals_.push_back(Local{std::string(name), buffer, passed});
    return buffer;
}

void MethodFrame::Start() {
    // One context object must answer both interfaces; every later step dereferences context_
    // without a check, so Start has to come first.
    const host::ObjectPtr context = host_.model->GetMethodContext(obj_, name_);
    context_ = std::dynamic_pointer_cast<host::MethodContext>(context);
    aux_ = std::dynamic_pointer_cast<host::MethodContextAux>(context);
    if (!context_ || !aux_) {
        RaiseItemError(host_, host::E_NOINTERFACE_CODE,
                       "the method context does not answer MethodContext and MethodContextAux");
    }
}

// A fresh keyed collection of references to the locals, in declaration
// order; a body without locals hands over an empty collection once.
void MethodFrame::HandOverLocals() {
    const bool has_locals =
        std::any_of(locals_.begin(), locals_.end(), [](const Local& l) { return l.passed; });
    // Only passed locals count here. With none, the first call sets an empty collection and later
    // calls return early; with at least one, each call builds a new collection.
    if (!has_locals && handed_over_once_) return;
    handed_over_once_ = true;
    auto locals = std::make_shared<AutomationCollection>();
    for (const Local& local : locals_) {
        if (!local.passed) continue;
        const host::Variant value = std::visit(
            [](const auto& v) -> host::Variant {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::shared_ptr<int32_t>>) return host::Variant::LongRef(v);
                if constexpr (std::is_same_v<T, std::shared_ptr<uint8_t>>) return host::Variant::ByteRef(v);
                if constexpr (std::is_same_v<T, std::shared_ptr<float>>) return host::Variant::SingleRef(v);
                if constexpr (std::is_same_v<T, std::shared_ptr<std::vector<int32_t>>>) {
                    // The aliasing shared_ptr points at the first element but shares ownership of
                    // the whole vector, so the array lives as long as the reference does.
                    return host::Variant::LongArrayRef(std::shared_ptr<int32_t>(v, v->data()), v->size());
                }
                if constexpr (std::is_same_v<T, host::ByteBufferPtr>) return host::Variant::FromObject(v);
            },
            local.value);
        locals->Add(value, local.name);
    }
    context_->SetLocals(locals);
}

void MethodFrame::AbortCheck() {
    // Because in_abort_ blocks this branch, an abort inside an abort method neither starts a
    // second epilogue nor cuts the cleanup short.
    if (context_->IsAborted() && !in_abort_) {
        Epilogue();
        throw BodyStopped{};
    }
}

// Runs each registered abort method through the body dispatcher with a
// fresh InAbort, then asks the kernel for each of them.
void MethodFrame::Epilogue() {
    const host::ItemIdListPtr abort_methods = context_->AbortMethods();
    const int32_t count = abort_methods->Count();
    // The list counts from 1. An entry that is not a method is reported through RaiseItemError
    // before its body is dispatched.
    for (int32_t i = 1; i <= count; ++i) {
        const host::ItemIdPtr id = abort_methods->Item(i);
        const host::ItemPtr item = host_.model->Items()->Item(id);
        if (!item || !item->AsMethod()) {
            RaiseItemError(host_, host::DISP_E_TYPEMISMATCH_CODE,
                           "abort method \"" + (id ? id->Name() : std::string()) + "\" is no method definition");
        }
        const std::string method = id->Name();
        bool in_abort = true;
        ExecuteMethod(host_, method, obj_, in_abort);
    }
    for (int32_t i = 1; i <= count; ++i) host_.kernel->GetMethod(abort_methods->Item(i));
}

void MethodFrame::Acknowledge(std::string_view prompt, const host::Variant& ids) {
    HandOverLocals();
    context_->Acknowledge(std::string(prompt), ids);
    AbortCheck();
}

int32_t MethodFrame::SelectFromList(std::string_view prompt, std::string_view options, const host::Variant& ids) {
    HandOverLocals();
    const int32_t chosen = context_->SelectFromList(std::string(prompt), ids, std::string(options));
    // On an abort outside an abort method this throws, so the caller never sees the choice; within
    // an abort method the choice is returned as usual.
    AbortCheck();
    return chosen;
}

int32_t MethodFrame::EditDeviceValue(std::string_view prompt, std::string_view variable, const host::Variant& ids) {
    HandOverLocals();
    const int32_t result = context_->EditDeviceValue(std::string(prompt), ids, std::string(variable));
    AbortCheck();
    return result;
}

void MethodFrame::Delay(int32_t seconds, std::string_view prompt, const host::Variant& ids) {
    HandOverLocals();
    context_->Delay(seconds, std::string(prompt), ids);
    AbortCheck();
}

void MethodFrame::Send(int32_t command, const host::ByteBufferPtr& status) {
    context_->Send(command, status);
    AbortCheck();
}

void MethodFrame::DisplayResponseStatus(int32_t command, int32_t code) {
    context_->DisplayResponseStatus(command, code);
    AbortCheck();
}

void MethodFrame::DisplayCommStatus(int32_t bit) {
    context_->DisplayCommStatus(bit);
    AbortCheck();
}

void MethodFrame::DisplayXmtrStatus(std::string_view variable, int32_t bit) {
    context_->DisplayXmtrStatus(std::string(variable), bit);
    AbortCheck();
}

void MethodFrame::GetMoreStatus(const host::ByteBufferPtr& status, const host::ByteBufferPtr& xmtr_status) {
    context_->GetMoreStatus(status, xmtr_status);
    AbortCheck();
}

int32_t MethodFrame::GetVariableId(std::string_view variable) {
    // Stays 0 if the context does not set an id.
    int32_t id = 0;
    context_->GetVariableId(std::string(variable), id);
    AbortCheck();
    return id;
}

void MethodFrame::GetStatusCodeString(std::string_view variable, int32_t value, const host::ByteBufferPtr& into) {
    std::string text;
    context_->GetStatusCodeString(std::string(variable), value, text);
    into->SetText(text);
    AbortCheck();
}

void MethodFrame::Abort() {
    // The check that follows is what leaves the body. With in_abort_ set, Abort returns and the
    // caller continues with its next statement.
    context_->ProcessAbort();
    AbortCheck();
}

void MethodFrame::AddAbortMethod(std::string_view method) {
    bool ok = false;
    context_->AddAbortMethod(std::string(method), ok);
}

bool MethodFrame::ResponseCodeReport(int32_t command, const host::ByteBufferPtr& status) {
    // Byte 0 of the status holds the response code and byte 1 the communication status; 0 means
    // nothing to report.
    const uint8_t code = status->GetByte(0);
    if (code == 0) return false;
    DisplayResponseStatus(command, code);
    return true;
}

bool MethodFrame::CommStatusReport(const host::ByteBufferPtr& status) {
    const uint8_t comm = status->GetByte(1);
    if (comm == 0) return false;
    ShowCommStatusBits(comm);
    return true;
}

void MethodFrame::ShowCommStatusBits(uint8_t bits) {
    // Tries the masks 2, 4, 8, 16, 32 and 64, so bits 1 and 128 are never displayed. For example,
    // 0x88 shows only 8.
    for (host::Variant mask = host::Variant::Long(2); mask.AsLong() <= 64; mask = BinaryShift::LShift(mask, 1)) {
        if (bits & mask.AsLong()) DisplayCommStatus(mask.AsLong());
    }
}

void MethodFrame::AbortOnReports(int32_t command, const host::ByteBufferPtr& status) {
    // Normally the first Abort ends the body before the communication status is looked at; in an
    // abort method both reports can appear.
    if (ResponseCodeReport(command, status)) Abort();
    if (CommStatusReport(status)) Abort();
}

int16_t MethodFrame::IntValue(std::string_view variable) {
    int16_t value = 0;
    context_->GetIntValue(std::string(variable), value);
    return value;
}

void MethodFrame::AssignLong(std::string_view variable, int32_t value) {
    bool ok = false;
    context_->AssignLong(std::string(variable), value, ok);
}

void MethodFrame::ReadParameter(int32_t n, const host::ByteBufferPtr& status) {
    bool ok = false;
    // The index keeps this value after the send. CancelCalibrationTemperature relies on that:
    // after it writes parameter 16, a bare read command reads 16 again unless it assigns 25 first.
    context_->AssignLong(std::string(kIndexVariable), n, ok);
    Send(kReadParameterCommand, status);
}

void MethodFrame::WriteParameter(int32_t n, const host::ByteBufferPtr& status) {
    bool ok = false;
    context_->AssignLong(std::string(kIndexVariable), n, ok);
    Send(kWriteParameterCommand, status);
}

}  // namespace zorqlt
