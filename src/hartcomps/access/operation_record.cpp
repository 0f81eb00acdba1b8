/*
 * Maps operation kinds to their names and back through one table, and hands records to a recorder
 * in such a way that a failure to keep one comes back as text.
 */
#include "hartcomps/access/operation_record.h"

#include <stdexcept>

namespace hartcomps {

namespace {

constexpr std::pair<OperationKind, const char*> kKindNames[] = {
    {OperationKind::kWrite, "write"}, {OperationKind::kMethod, "method"}, {OperationKind::kSave, "save"},
    {OperationKind::kLoad, "load"},   {OperationKind::kDiff, "diff"},     {OperationKind::kEvent, "event"},
};

}  // namespace

const char* OperationKindName(OperationKind kind) {
    for (const auto& [each, name] : kKindNames) {
        if (each == kind) return name;
    }
    // A kind the table lacks still gets a name here, whereas an unknown name gives nothing in the
    // reverse lookup.
    return "event";
}

std::optional<OperationKind> OperationKindNamed(std::string_view name) {
    for (const auto& [kind, each] : kKindNames) {
        if (name == each) return kind;
    }
    return std::nullopt;
}

// The operation has already taken place, so a recorder that throws must not make it look failed;
// the caller gets the reason to show beside the outcome.
std::string RecordOperation(OperationRecorder* recorder, const OperationRecord& record) {
    if (!recorder) return "";
    try {
        recorder->Record(record);
        return "";
    } catch (const std::exception& e) {
        return std::string("not recorded in the history: ") + e.what();
    }
}

}  // namespace hartcomps
