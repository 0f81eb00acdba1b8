// The host's method runtime: the MethodContext a method body drives, with a
// pluggable user (who reads prompts and answers them) and a pluggable device
// link (which carries a command to the device and back).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display_text.h"
#include "items.h"

namespace hartcomps {

class HostModel;

// The person in front of the host. A prompt that returns "cancel" aborts the run.
class MethodUser {
public:
    virtual ~MethodUser() = default;
    virtual bool Acknowledge(const std::string& text) = 0;  // false: cancelled
    virtual std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) = 0;
    // A value typed for `variable` (shown as `current`); nullopt: cancelled.
    virtual std::optional<std::string> Enter(const std::string& text, const std::string& current) = 0;
    virtual bool Delay(int32_t seconds, const std::string& text) = 0;  // false: cancelled
    virtual void Show(const std::string& text) = 0;                    // a message, nothing to answer
};

// What came back from the device for one command.
struct DeviceReply {
    bool answered = true;  // false: no device answered
    uint8_t response_code = 0;
    uint8_t comm_status = 0;
    uint8_t device_status = 0;
};

// Carries one command: takes the request values from the host's value store
// and puts the reply values back into it.
class DeviceLink {
public:
    virtual ~DeviceLink() = default;
    virtual DeviceReply Exchange(int32_t command) = 0;
};

// A device without a wire: the first queued step for the command sent (a step
// names its command, or -1 for any, and the values its reply brings into the
// host's value store); then `respond` when set; else success, nothing changed.
class ScriptedDevice : public DeviceLink {
public:
    struct Step {
        int32_t command;
        DeviceReply reply;
        std::vector<std::pair<std::string, host::Variant>> values;
    };
    explicit ScriptedDevice(HostModel& host) : host_(host) {}
    void Queue(Step step) { steps_.push_back(std::move(step)); }
    DeviceReply Exchange(int32_t command) override;
    const std::vector<int32_t>& Sent() const { return sent_; }
    std::function<DeviceReply(int32_t command)> respond;

private:
    HostModel& host_;
    std::vector<Step> steps_;
    std::vector<int32_t> sent_;
};

// Shared by every context of one host: the user, the device, the language,
// the ids of variables, the edit value, and a transcript of what happened.
class MethodRuntime {
public:
    MethodRuntime(HostModel& host, MethodUser& user, DeviceLink& device, Language language = Language::English)
        : host(host), user(user), device(device), language(language) {}

    HostModel& host;
    MethodUser& user;
    DeviceLink& device;
    Language language;
    std::function<void(const std::string&)> transcript;  // each command sent, each message
    std::optional<host::Variant> edit_value;            // of the variable whose edit action runs

    // A stable id per variable name (the same name always gives the same id).
    int32_t IdOf(const std::string& variable);
    std::optional<std::string> VariableWithId(int32_t id) const;

    void Note(const std::string& line) const {
        if (transcript) transcript(line);
    }

private:
    std::map<std::string, int32_t> ids_;
    std::vector<std::string> names_;
};

// One method run's context: its own abort list and aborted state.
class MethodContextImpl final : public Implements<host::MethodContext>, public host::MethodContextAux {
public:
    MethodContextImpl(SessionPtr s, MethodRuntime& runtime, std::string method)
        : Implements(std::move(s)), runtime_(runtime), method_(std::move(method)) {}
    const char* InterfaceName() const override { return "MethodContext"; }

    bool IsAborted() override;
    host::ItemIdListPtr AbortMethods() override;
    void SetResponseCodeAction(int32_t selector, int32_t action) override;
    void SetDeviceStatusAction(int32_t mask, int32_t action) override;
    void SetCommErrorAction(int32_t action) override;
    void SetNoDeviceAction(int32_t action) override;
    void SetXmtrResponseCodeAction(int32_t selector, int32_t action) override;
    void SetXmtrDeviceStatusAction(int32_t mask, int32_t action) override;
    void SetXmtrCommErrorAction(int32_t action) override;
    void SetXmtrNoDeviceAction(int32_t action) override;
    int32_t Acknowledge(const std::string& prompt, const host::Variant& ids) override;
    void AddAbortMethod(const std::string& method, bool& ok) override;
    void AssignInt(const std::string& variable, int16_t value, bool& ok) override;
    int32_t Delay(int32_t seconds, const std::string& prompt, const host::Variant& ids) override;
    int32_t DisplayCommStatus(int32_t bit) override;
    int32_t DisplayResponseStatus(int32_t command, int32_t code) override;
    int32_t DisplayXmtrStatus(const std::string& variable, int32_t bit) override;
    void AssignFloat(const std::string& variable, float value, bool& ok) override;
    double GetFloatValue(const std::string& variable) override;
    int32_t EditDeviceValue(const std::string& prompt, const host::Variant& ids, const std::string& variable) override;
    int32_t GetMoreStatus(host::ByteBufferPtr status, host::ByteBufferPtr xmtr_status) override;
    void GetStatusCodeString(const std::string& variable, int32_t value, std::string& text) override;
    void AssignLong(const std::string& variable, int32_t value, bool& ok) override;
    int16_t GetEditValue() override;
    void GetIntValue(const std::string& variable, int16_t& value) override;
    void SetEditValue(int16_t value) override;
    void ProcessAbort() override;
    void RemoveAllAbortMethods() override;
    int32_t SelectFromList(const std::string& prompt, const host::Variant& ids, const std::string& options) override;
    int32_t Send(int32_t command, host::ByteBufferPtr status) override;
    void SetRetryCount(int32_t count) override;
    void GetVariableId(const std::string& variable, int32_t& id) override;
    void SetLocals(host::AutomationCollectionPtr locals) override;

    // Host side, not traced.
    bool aborted = false;
    std::vector<std::string> abort_methods;
    std::vector<std::string> settings;  // "SetResponseCodeAction(127, 2)" ... in call order
    int32_t retry_count = 0;

    // The prompt as the user sees it: language chosen, markers replaced.
    std::string PromptText(const std::string& prompt, const host::Variant& ids) const;

private:
    bool Store(const std::string& variable, double value);
    std::string BitText(const std::string& variable, int32_t bit) const;
    std::string Language(const std::string& display_text) const;

    MethodRuntime& runtime_;
    std::string method_;
    host::AutomationCollectionPtr locals_;
};

}  // namespace hartcomps
