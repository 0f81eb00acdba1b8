// Base of every host-library object: its session and interface name, and the
// Call guard through which every contract operation is counted, made to fail
// on demand, and written to the trace.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "session.h"
#include "trace_text.h"

namespace hartcomps {

class HostObject {
public:
    explicit HostObject(SessionPtr session) : session_(std::move(session)) {}
    virtual ~HostObject() = default;
    virtual const char* InterfaceName() const = 0;
    virtual std::shared_ptr<host::Object> SelfObject() = 0;
    Session& GetSession() const { return *session_; }
    const SessionPtr& GetSessionPtr() const { return session_; }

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

// `object` as `Impl`, one of this host's final classes, when it is exactly
// one: a check of its exact type, cheaper than a dynamic cast.
template <class Impl, class Base>
Impl* ExactlyAs(Base* object) {
    static_assert(std::is_final_v<std::remove_const_t<Impl>>);
    return object && typeid(*object) == typeid(Impl) ? static_cast<Impl*>(object) : nullptr;
}

// One contract call: construct it first thing in the operation, pass the
// result through Returns().
class Call {
public:
    template <class... Args>
    Call(HostObject& self, const char* operation, const Args&... args)
        : session_(self.GetSession()) {
        if (session_.Recording()) {
            exceptions_ = std::uncaught_exceptions();
            text_ = session_.NameOf(self.SelfObject()) + "." + operation + "(";
            const char* separator = "";
            ((text_ += separator, text_ += TraceValue(session_, args), separator = ", "), ...);
            (void)separator;
            text_ += ")";
        }
        try {
            session_.CountCall(self.InterfaceName(), operation);
        } catch (const host::Error& e) {
            if (!text_.empty()) session_.AddLine(text_ + " !! " + e.Description());
            text_.clear();
            throw;
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    template <class R>
    R Returns(R value) {
        if (!text_.empty()) result_ = TraceValue(session_, value);
        return value;
    }

    ~Call() {
        if (text_.empty()) return;
        if (std::uncaught_exceptions() > exceptions_) {
            session_.AddLine(text_ + " !! failed");
        } else if (result_) {
            session_.AddLine(text_ + " -> " + *result_);
        } else {
            session_.AddLine(text_);
        }
    }

private:
    Session& session_;
    int exceptions_ = 0;  // only while recording
    std::string text_;
    std::optional<std::string> result_;
};

}  // namespace hartcomps
