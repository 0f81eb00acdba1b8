// What a device operation leaves for the device's history: a write, a method
// run, a saved, loaded or compared configuration, a status event. The
// services hand each to the recorder the front end set on the device access;
// the recorder adds the time, the user and the device.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hartcomps {

enum class OperationKind { kWrite, kMethod, kSave, kLoad, kDiff, kEvent };

// "write", "method", "save", "load", "diff", "event".
const char* OperationKindName(OperationKind kind);
std::optional<OperationKind> OperationKindNamed(std::string_view name);

// A variable the operation changed, its values as the host shows them.
struct ValueChange {
    std::string variable;
    std::string before;
    std::string after;
};

struct OperationRecord {
    OperationKind kind = OperationKind::kWrite;
    std::string subject;  // the variable, method or file; the event's text
    std::string outcome;  // "done", or what went wrong
    std::optional<int> response_code;  // a write: the device's answer
    std::vector<ValueChange> changes;
    std::string document;  // a snapshot, a plan and report, a comparison (JSON)
};

class OperationRecorder {
public:
    virtual ~OperationRecorder() = default;
    // Keeps the record; throws std::runtime_error when it cannot.
    virtual void Record(const OperationRecord& record) = 0;
    // The link the device is reached through, once it is known (behind an
    // I/O system: with the sub-device's index, card and channel).
    virtual void ReachedThrough(std::string path) = 0;
};

// Hands `record` to `recorder` (none: nothing is kept); empty when kept,
// else why not ("not recorded in the history: ...").
std::string RecordOperation(OperationRecorder* recorder, const OperationRecord& record);

}  // namespace hartcomps
