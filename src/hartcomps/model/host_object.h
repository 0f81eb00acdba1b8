// Base of every host-library object: its session and interface name, and the
// Call guard through which every contract operation is counted, made to fail
// on demand, and written to the trace.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "hartcomps/model/host_text.h"
#include "hartcomps/model/session.h"
#include "hartcomps/model/trace_text.h"

namespace hartcomps {

class HostObject {
public:
    explicit HostObject(SessionPtr session) : session_(std::move(session)) {}
    virtual ~HostObject() = default;
    virtual const char* InterfaceName() const = 0;
    virtual std::shared_ptr<host::Object> SelfObject() = 0;
    Session& GetSession() const { return *session_; }
    const SessionPtr& GetSessionPtr() const { return session_; }
    // Allocator of the object's containers, in its session's memory (it
    // converts to the allocator of any element type).
    ObjectAllocator<std::byte> Allocator() const { return ObjectAllocator<std::byte>(session_->Memory()); }
    // `text` as the object keeps it, in its session's memory.
    HostText Keep(std::string_view text) const { return HostText(session_->Memory(), text); }

private:
    SessionPtr session_;
};

// A host-library class implementing one contract interface.
template <class Interface>
class Implements : public Interface,
                   public HostObject,
                   public std::enable_shared_from_this<Implements<Interface>> {
public:
    using HostObject::HostObject;
    std::shared_ptr<host::Object> SelfObject() override {
        return std::static_pointer_cast<host::Object>(this->shared_from_this());
    }
};

// A list and a map a host object keeps, in its session's object memory
// (made with the object's Allocator).
template <class T>
using HostList = std::vector<T, ObjectAllocator<T>>;
template <class Key, class Value>
using HostMap = std::map<Key, Value, std::less<Key>, ObjectAllocator<std::pair<const Key, Value>>>;

// A new host object of `session`, in the session's object memory.
template <class T, class... Args>
std::shared_ptr<T> MakeObject(const SessionPtr& session, Args&&... args) {
    return std::allocate_shared<T>(ObjectAllocator<T>(session->Memory()), session, std::forward<Args>(args)...);
}

// `object` as `Impl`, one of this host's final classes, when it is exactly
// one: a check of its exact type, cheaper than a dynamic cast.
template <class Impl, class Base>
Impl* ExactlyAs(Base* object) {
    static_assert(std::is_final_v<std::remove_const_t<Impl>>);
    return object && typeid(*object) == typeid(Impl) ? static_cast<Impl*>(object) : nullptr;
}

// One contract call: construct it first thing in the operation, pass the
// result through Returns(). It costs a check and a count unless the session
// records the trace.
class Call {
public:
    template <class... Args>
    Call(HostObject& self, const char* operation, const Args&... args) : session_(self.GetSession()) {
        if (session_.CountCall()) [[unlikely]] Watched(self, operation, args...);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    template <class R>
    R Returns(R value) {
        if (record_) record_->result = TraceValue(session_, value);
        return value;
    }

    ~Call() {
        if (record_) Write();
    }

private:
    // A call the session records, or one that may have to fail.
    template <class... Args>
    [[gnu::noinline]] void Watched(HostObject& self, const char* operation, const Args&... args) {
        if (session_.Recording()) Begin(self, operation, args...);
        if (session_.MustFail()) Fail(self, operation);
    }
    template <class... Args>
    void Begin(HostObject& self, const char* operation, const Args&... args) {
        record_ = std::make_unique<Record>();
        record_->exceptions = std::uncaught_exceptions();
        std::string& text = record_->text;
        text = session_.NameOf(self.SelfObject()) + "." + operation + "(";
        const char* separator = "";
        ((text += separator, text += TraceValue(session_, args), separator = ", "), ...);
        (void)separator;
        text += ")";
    }
    // The injected failure, written to the trace when it records.
    [[noreturn]] void Fail(HostObject& self, const char* operation) {
        const std::unique_ptr<Record> record = std::move(record_);
        session_.Fail(self.InterfaceName(), operation, record ? &record->text : nullptr);
    }

    // The trace line of the call while the session records.
    struct Record {
        int exceptions = 0;
        std::string text;
        std::optional<std::string> result;
    };
    void Write() {
        if (std::uncaught_exceptions() > record_->exceptions) {
            session_.AddLine(record_->text + " !! failed");
        } else if (record_->result) {
            session_.AddLine(record_->text + " -> " + *record_->result);
        } else {
            session_.AddLine(record_->text);
        }
    }

    Session& session_;
    std::unique_ptr<Record> record_;
};

}  // namespace hartcomps
