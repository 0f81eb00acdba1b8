// Method definitions, their class flags, and the byte buffer the method
// runtime exchanges with method bodies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/class_flags.h"
#include "hartcomps/model/items.h"

namespace hartcomps {

// Class flags by index (32 flags wide, like the variable class set).
class MethodClassSetImpl final : public Implements<host::MethodClassSet> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "MethodClassSet"; }
    void SetFlag(int32_t index, bool value) override;

    ClassFlags flags;
    bool IsSet(int32_t index) const { return flags.IsSet(index); }
};

// The host gives every method its class set up front.
class MethodDefImpl final : public Implements<host::MethodDef>, public Definition {
public:
    MethodDefImpl(SessionPtr s, std::shared_ptr<MethodClassSetImpl> classes)
        : Implements(std::move(s)), class_set(std::move(classes)) {}
    const char* InterfaceName() const override { return "MethodDef"; }
    host::MethodClassSetPtr ClassSet() override;
    bool IsValid() override;
    void SetHelp(const std::string& text) override;
    void SetLabel(const std::string& text) override;
    void SetItemId(host::ItemIdPtr id) override;
    host::ItemPtr AsItem() override;

    std::shared_ptr<MethodClassSetImpl> class_set;
    bool valid = true;
    std::optional<HostText> help;
    std::optional<HostText> label;
};

// Bytes of a status or data buffer; text is stored zero-terminated.
class ByteBufferImpl final : public Implements<host::ByteBuffer> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ByteBuffer"; }
    void SetSize(int32_t size) override;
    std::string GetText() override;
    void SetText(const std::string& text) override;
    uint8_t GetByte(int32_t index) override;
    void SetByte(int32_t index, uint8_t value) override;

    std::vector<uint8_t> bytes;

    // Host side, not traced.
    std::string Text() const;

private:
    size_t Checked(int32_t index, const char* operation) const;
};

}  // namespace hartcomps
