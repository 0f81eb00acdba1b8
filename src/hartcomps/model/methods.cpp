/*
 * Implements the host's method definitions and the byte buffer that carries text and single bytes.
 * Definition setters replace the stored value, while the buffer keeps one byte vector that its
 * text and byte methods share. Text ends at the first zero byte, so a byte written through SetByte
 * can shorten what GetText answers.
 */
#include "hartcomps/model/methods.h"

#include <algorithm>

namespace hartcomps {

void MethodClassSetImpl::SetFlag(int32_t index, bool value) {
    Call call(*this, "SetFlag", index, value);
    // Checked before the flags are touched, so a refused index leaves the set as it was.
    if (!ClassFlags::InRange(index)) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.MethodClassSet.SetFlag",
                          "class flag index out of range");
    }
    flags.Set(index, value);
}

host::MethodClassSetPtr MethodDefImpl::ClassSet() {
    Call call(*this, "ClassSet");
    return call.Returns(host::MethodClassSetPtr(class_set));
}

bool MethodDefImpl::IsValid() {
    Call call(*this, "IsValid");
    return call.Returns(valid);
}

void MethodDefImpl::SetHelp(const std::string& text) {
    Call call(*this, "SetHelp", text);
    help = Keep(text);
}

void MethodDefImpl::SetLabel(const std::string& text) {
    Call call(*this, "SetLabel", text);
    label = Keep(text);
}

void MethodDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

host::ItemPtr MethodDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

void ByteBufferImpl::SetSize(int32_t size) {
    Call call(*this, "SetSize", size);
    // A negative size has to stop here, as the cast to size_t would turn it into a huge one.
    if (size < 0) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.ByteBuffer.SetSize", "negative buffer size");
    }
    // Shrinking cuts bytes off the end; growing keeps the old ones and fills with zeros.
    bytes.resize(static_cast<size_t>(size), 0);
}

std::string ByteBufferImpl::Text() const {
    // With no zero byte the search stops at the end, so a full or empty buffer needs no
    // terminator.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

std::string ByteBufferImpl::GetText() {
    Call call(*this, "GetText");
    return call.Returns(Text());
}

void ByteBufferImpl::SetText(const std::string& text) {
    Call call(*this, "SetText", text);
    // Grows for the text and its zero, but does not shrink: "abc" needs 4 bytes, and a buffer of
    // 10 stays at 10.
    if (bytes.size() < text.size() + 1) bytes.resize(text.size() + 1, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    // Ends the new text in front of whatever a longer earlier text left behind.
    bytes[text.size()] = 0;
}

size_t ByteBufferImpl::Checked(int32_t index, const char* operation) const {
    // The sign is tested first, so the cast sees no negative index. In a buffer of 4 bytes, 0 to 3
    // pass.
    if (index < 0 || static_cast<size_t>(index) >= bytes.size()) {
        throw host::Error(host::DISP_E_BADINDEX_CODE, std::string("ZORHartComps.ByteBuffer.") + operation,
                          "byte index " + std::to_string(index) + " out of range");
    }
    return static_cast<size_t>(index);
}

uint8_t ByteBufferImpl::GetByte(int32_t index) {
    Call call(*this, "GetByte", index);
    return call.Returns(bytes[Checked(index, "GetByte")]);
}

void ByteBufferImpl::SetByte(int32_t index, uint8_t value) {
    Call call(*this, "SetByte", index, value);
    bytes[Checked(index, "SetByte")] = value;
}

}  // namespace hartcomps
