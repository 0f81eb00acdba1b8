// A host that writes a method's locals during its prompts: the host's model
// and method context, except that before each prompt reaches the host's own
// context, `write` gets the locals the body handed over last (references to
// its storage) and may store into them. Contract only, so the Wine tests
// serve it over COM too.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/contract.h"

namespace testing_support {

using LocalsWrite = std::function<void(host::AutomationCollection& locals, const std::string& prompt)>;

// Wraps a host model so that a test's callback can change a method's locals just before each
// prompt. LocalsWritingModel wraps the context it gets from the real model in a
// LocalsWritingContext, which keeps the collection passed to SetLocals. The four calls that
// prompt, Acknowledge, Delay, EditDeviceValue and SelectFromList, go through Write first; the
// other calls are forwarded unchanged. Until SetLocals has supplied a collection, prompts pass
// without the callback.
class LocalsWritingContext final : public host::MethodContext, public host::MethodContextAux {
public:
    // The context must not be null: every forwarded call dereferences it without a check.
    LocalsWritingContext(host::MethodContextPtr context, LocalsWrite write)
        : c_(std::move(context)), write_(std::move(write)) {}

    bool IsAborted() override { return c_->IsAborted(); }
    host::ItemIdListPtr AbortMethods() override { return c_->AbortMethods(); }
    void SetResponseCodeAction(int32_t s, int32_t a) override { c_->SetResponseCodeAction(s, a); }
    void SetDeviceStatusAction(int32_t m, int32_t a) override { c_->SetDeviceStatusAction(m, a); }
    void SetCommErrorAction(int32_t a) override { c_->SetCommErrorAction(a); }
    void SetNoDeviceAction(int32_t a) override { c_->SetNoDeviceAction(a); }
    void SetXmtrResponseCodeAction(int32_t s, int32_t a) override { c_->SetXmtrResponseCodeAction(s, a); }
    void SetXmtrDeviceStatusAction(int32_t m, int32_t a) override { c_->SetXmtrDeviceStatusAction(m, a); }
    void SetXmtrCommErrorAction(int32_t a) override { c_->SetXmtrCommErrorAction(a); }
    void SetXmtrNoDeviceAction(int32_t a) override { c_->SetXmtrNoDeviceAction(a); }
    int32_t Acknowledge(const std::string& prompt, const host::Variant& ids) override {
        // Writing comes before forwarding, so the new values are in place while the prompt is
        // handled and when the method's body resumes. After the forwarded call they would come too
        // late for the prompt itself.
        Write(prompt);
        return c_->Acknowledge(prompt, ids);
    }
    void AddAbortMethod(const std::string& method, bool& ok) override { c_->AddAbortMethod(method, ok); }
    void AssignInt(const std::string& v, int16_t value, bool& ok) override { c_->AssignInt(v, value, ok); }
    int32_t Delay(int32_t seconds, const std::string& prompt, const host::Variant& ids) override {
        // Runs once per call, however many seconds the delay lasts.
        Write(prompt);
        return c_->Delay(seconds, prompt, ids);
    }
    int32_t DisplayCommStatus(int32_t bit) override { return c_->DisplayCommStatus(bit); }
    int32_t DisplayResponseStatus(int32_t command, int32_t code) override {
        return c_->DisplayResponseStatus(command, code);
    }
    int32_t DisplayXmtrStatus(const std::string& v, int32_t bit) override { return c_->DisplayXmtrStatus(v, bit); }
    void AssignFloat(const std::string& v, float value, bool& ok) override { c_->AssignFloat(v, value, ok); }
    double GetFloatValue(const std::string& v) override { return c_->GetFloatValue(v); }
    int32_t EditDeviceValue(const std::string& prompt, const host::Variant& ids, const std::string& v) override {
        // The callback gets the locals and the prompt text; the name of the edited variable goes
        // to the host alone.
        Write(prompt);
        return c_->EditDeviceValue(prompt, ids, v);
    }
    int32_t GetMoreStatus(host::ByteBufferPtr s, host::ByteBufferPtr x) override { return c_->GetMoreStatus(s, x); }
    void GetStatusCodeString(const std::string& v, int32_t value, std::string& text) override {
        c_->GetStatusCodeString(v, value, text);
    }
    void AssignLong(const std::string& v, int32_t value, bool& ok) override { c_->AssignLong(v, value, ok); }
    int16_t GetEditValue() override { return c_->GetEditValue(); }
    void GetIntValue(const std::string& v, int16_t& value) override { c_->GetIntValue(v, value); }
    void SetEditValue(int16_t value) override { c_->SetEditValue(value); }
    void ProcessAbort() override { c_->ProcessAbort(); }
    void RemoveAllAbortMethods() override { c_->RemoveAllAbortMethods(); }
    int32_t SelectFromList(const std::string& prompt, const host::Variant& ids, const std::string& options) override {
        Write(prompt);
        return c_->SelectFromList(prompt, ids, options);
    }
    int32_t Send(int32_t command, host::ByteBufferPtr status) override { return c_->Send(command, status); }
    void SetRetryCount(int32_t count) override { c_->SetRetryCount(count); }
    void GetVariableId(const std::string& v, int32_t& id) override { c_->GetVariableId(v, id); }
    void SetLocals(host::AutomationCollectionPtr locals) override {
        // Copies the pointer before the next line moves it on, so both contexts share one
        // collection; in the opposite order `locals_` would end up empty. A later call replaces
        // the collection, and a null one stops the callback.
        locals_ = locals;
        c_->SetLocals(std::move(locals));
    }

private:
    void Write(const std::string& prompt) {
        // The callback has to hold a function: calling an empty std::function throws
        // std::bad_function_call.
        if (locals_) write_(*locals_, prompt);
    }
    host::MethodContextPtr c_;
    LocalsWrite write_;
    host::AutomationCollectionPtr locals_;
};

// The host's model, handing out the writing context for every run.
class LocalsWritingModel final : public host::ComponentModel {
public:
    // The callback is copied into each context, so anything it captures by value is separate for
    // each run. A test that counts prompts across runs has to capture its counter by reference.
    LocalsWritingModel(host::ComponentModelPtr model, LocalsWrite write)
        : model_(std::move(model)), write_(std::move(write)) {}
    host::ItemCollectionPtr Items() override { return model_->Items(); }
    host::DiagnosticLogPtr DiagnosticLog() override { return model_->DiagnosticLog(); }
    host::ObjectPtr GetMethodContext(host::ObjectPtr obj, const std::string& method) override {
        // The model returns a general ObjectPtr, so the context has to be cast down. The object
        // must really be a MethodContext, or the wrapper would hold null.
        auto context = std::dynamic_pointer_cast<host::MethodContext>(model_->GetMethodContext(obj, method));
        // A new wrapper for each call, so the locals of one run do not reach the prompts of
        // another.
        const auto writing = std::make_shared<LocalsWritingContext>(context, write_);
        // The wrapper has two interface bases; the cast settles that it is handed out by way of
        // MethodContext, the interface that the cast above also asks for.
        return std::static_pointer_cast<host::MethodContext>(writing);
    }

private:
    host::ComponentModelPtr model_;
    LocalsWrite write_;
};

}  // namespace testing_support
