// One host session: the call trace recorder, the host-call counter and fault
// injection, shared by every object of one host model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/contract.h"
#include "hartcomps/model/object_memory.h"

namespace hartcomps {

class Session {
public:
    Session() = default;
    ~Session() { memory_->Drop(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Memory of the session's objects.
    ObjectMemory& Memory() { return *memory_; }

    // ---- Entry points: counting, faults and recording cover one entry point.
    // Starts counting host calls from zero; when `record` is set every call is
    // also written to the trace (serials start again at 1).
    void BeginEntry(bool record);
    void EndEntry();
    // The n-th host call of the entry point fails (0: none).
    void SetFailAt(int64_t n) {
        fail_at_ = n;
        Watch();
    }
    int64_t Calls() const { return calls_; }

    // ---- Nested host work (the kernel computing a definition through the
    // component) is the host's own: neither counted nor recorded.
    class Suspend {
    public:
        explicit Suspend(Session& s) : s_(s), calls_(s.calls_) {
            ++s_.depth_;
            s_.Watch();
        }
        ~Suspend() {
            --s_.depth_;
            s_.calls_ = calls_;
            s_.Watch();
        }
        Suspend(const Suspend&) = delete;
        Suspend& operator=(const Suspend&) = delete;

    private:
        Session& s_;
        int64_t calls_;  // the count goes on from here when the host's work is done
    };

    // ---- Used by the host objects for every contract call.
    bool Recording() const { return recording_ && depth_ == 0; }
    // Counts one host call; true when the session has to look at it: it
    // records every call, or this may be the one that must fail. One add and
    // one comparison otherwise.
    bool CountCall() { return ++calls_ >= watch_from_; }
    // The call just counted is the one that must fail.
    bool MustFail() const { return depth_ == 0 && counting_ && calls_ == fail_at_; }
    // Throws the injected failure of `interface_name`.`operation`; the call's
    // trace line, when it is given, is written with the failure.
    [[noreturn]] void Fail(const char* interface_name, const char* operation, const std::string* traced_call);

    // ---- Trace text.
    void AddLine(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& Lines() const { return lines_; }
    // "TypeDef#7" (a serial on first appearance) or "Nothing".
    std::string NameOf(const std::shared_ptr<host::Object>& object);

private:
    // The count from which CountCall asks the session to look.
    void Watch();

    ObjectMemory* memory_ = ObjectMemory::Create();
    int64_t calls_ = 0;
    int64_t watch_from_ = INT64_MAX;
    bool counting_ = false;
    bool recording_ = false;
    int depth_ = 0;
    int64_t fail_at_ = 0;
    std::vector<std::string> lines_;
    std::unordered_map<const void*, int> serials_;
    std::vector<std::shared_ptr<const void>> keep_alive_;  // no address reuse while tracing
};

using SessionPtr = std::shared_ptr<Session>;

// Interface name of any contract object, for the trace ("TypeDef").
std::string InterfaceNameOf(const host::Object& object);

}  // namespace hartcomps
