/*
 * Runs the counting, tracing and fault injection behind each host call. BeginEntry and EndEntry
 * bracket one entry point, and Watch turns the current state into a single threshold that
 * CountCall compares with. Whatever changes that state must therefore call Watch afterwards. The
 * count and the trace lines outlast EndEntry, so they can be read after it.
 */
#include "hartcomps/model/session.h"

#include "hartcomps/model/host_object.h"

namespace hartcomps {

void Session::BeginEntry(bool record) {
    counting_ = true;
    recording_ = record;
    // The failure number is left alone, so SetFailAt may come before this call.
    calls_ = 0;
    Watch();
    if (record) {
        lines_.clear();
        serials_.clear();
        keep_alive_.clear();
    }
}

void Session::EndEntry() {
    counting_ = false;
    recording_ = false;
    // A fault serves one entry point and has to be set again for the next.
    fail_at_ = 0;
    Watch();
    keep_alive_.clear();
}

void Session::Watch() {
    if (!counting_ || depth_ > 0) {
        watch_from_ = INT64_MAX;  // not an entry point's call: neither traced nor failed
    } else if (recording_) {
        // Counts start at 1, so a threshold of 0 makes CountCall true for each call.
        watch_from_ = 0;
    } else {
        // With a fault at 3, calls 1 and 2 pass on the comparison alone; from 3 on CountCall is
        // true, and MustFail picks out exactly 3.
        watch_from_ = fail_at_ > 0 ? fail_at_ : INT64_MAX;
    }
}

void Session::Fail(const char* interface_name, const char* operation, const std::string* traced_call) {
    const host::Error failure(host::E_FAIL_CODE, std::string("ZORHartComps.") + interface_name + "." + operation,
                              "host call " + std::to_string(calls_) + " failed (fault injection)");
    // Written before the throw, so the trace shows the failed call too.
    if (traced_call) AddLine(*traced_call + " !! " + failure.Description());
    throw failure;
}

std::string Session::NameOf(const std::shared_ptr<host::Object>& object) {
    if (!object) return "Nothing";
    const void* key = object.get();
    auto found = serials_.find(key);
    if (found == serials_.end()) {
        // The size is read before the insertion, so the first object gets 1.
        found = serials_.emplace(key, static_cast<int>(serials_.size()) + 1).first;
        // Otherwise a new object at a freed address would inherit the old serial.
        keep_alive_.push_back(object);
    }
    return InterfaceNameOf(*object) + "#" + std::to_string(found->second);
}

std::string InterfaceNameOf(const host::Object& object) {
    if (auto* own = dynamic_cast<const HostObject*>(&object)) return own->InterfaceName();
    if (dynamic_cast<const host::AutomationCollection*>(&object)) return "Collection";
    if (dynamic_cast<const host::Picture*>(&object)) return "Picture";
    if (dynamic_cast<const host::IDDDataModel*>(&object)) return "DDDataModel";
    if (dynamic_cast<const host::IKernelInformation*>(&object)) return "KernelInformation";
    return "Object";
}

}  // namespace hartcomps
