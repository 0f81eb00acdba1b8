/*
 * Carries out the contract operations on arrays, collections and their lists. Each one opens with
 * a Call guard, so an injected failure is thrown before any field changes. Texts are then copied
 * into the session's memory with Keep, while objects are held by shared pointer, so a caller that
 * keeps one still reaches the same object.
 */
#include "hartcomps/model/groups.h"

namespace hartcomps {

int16_t ArrayElementImpl::Index() {
    Call call(*this, "Index");
    return call.Returns(index);
}

void ArrayElementImpl::SetIndex(int16_t value) {
    Call call(*this, "SetIndex", value);
    index = value;
}

void ArrayElementImpl::SetDescription(const std::string& text) {
    Call call(*this, "SetDescription", text);
    description = Keep(text);
}

void ArrayElementImpl::SetHelp(const std::string& text) {
    Call call(*this, "SetHelp", text);
    help = Keep(text);
}

void ArrayElementImpl::SetItem(host::ItemIdPtr id) {
    // The guard must come before the move: it reads the argument for the trace, and a pointer
    // already moved from would be written as null.
    Call call(*this, "SetItem", id);
    item = std::move(id);
}

void ArrayElementListImpl::Add(host::ArrayElementPtr element, int32_t position, bool flag) {
    Call call(*this, "Add", element, position, flag);
    // The flag is stored in the same Entry as its element, so the pair stays together when later
    // insertions shift the list.
    InsertAt(entries, position, Entry{std::move(element), flag});
}

int32_t ArrayElementListImpl::Count() {
    Call call(*this, "Count");
    return call.Returns(static_cast<int32_t>(entries.size()));
}

host::ArrayElementPtr ArrayElementListImpl::Item(int32_t position) {
    Call call(*this, "Item", position);
    // With three entries, positions 1 to 3 are accepted and 3 reads entries[2], while 0 and 4
    // throw. The test for less than 1 also keeps the subtraction below from wrapping around at 0.
    // As the guard is already open, a recorded call ends in the trace as failed.
    if (position < 1 || static_cast<size_t>(position) > entries.size()) {
        throw host::Error(host::DISP_E_BADINDEX_CODE, "ZORHartComps.ArrayElementList.Item", "index out of range");
    }
    return call.Returns(entries[static_cast<size_t>(position) - 1].element);
}

// Hands out the list itself, not a copy: elements added through the result belong to this array.
// Null until SetElements is called.
host::ArrayElementListPtr ArrayDefImpl::Elements() {
    Call call(*this, "Elements");
    return call.Returns(elements);
}

void ArrayDefImpl::SetElements(host::ArrayElementListPtr list) {
    Call call(*this, "SetElements", list);
    elements = std::move(list);
}

void ArrayDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

host::ItemPtr ArrayDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

void CollectionMemberImpl::SetName(const std::string& text) {
    Call call(*this, "SetName", text);
    name = Keep(text);
}

void CollectionMemberImpl::SetDescription(const std::string& text) {
    Call call(*this, "SetDescription", text);
    description = Keep(text);
}

void CollectionMemberImpl::SetHelp(const std::string& text) {
    Call call(*this, "SetHelp", text);
    help = Keep(text);
}

void CollectionMemberImpl::SetItem(host::ItemIdPtr id) {
    Call call(*this, "SetItem", id);
    item = std::move(id);
}

void CollectionMemberListImpl::Add(host::CollectionMemberPtr member) {
    Call call(*this, "Add", member);
    // Members stay in the order they were added, and nothing is compared, so one added twice is
    // listed twice.
    entries.push_back(std::move(member));
}

host::CollectionMemberListPtr CollectionDefImpl::Members() {
    Call call(*this, "Members");
    return call.Returns(members);
}

void CollectionDefImpl::SetMembers(host::CollectionMemberListPtr list) {
    Call call(*this, "SetMembers", list);
    members = std::move(list);
}

void CollectionDefImpl::SetLabel(const std::string& text) {
    Call call(*this, "SetLabel", text);
    // Setting an empty text still gives the label a value, which keeps it distinct from a label
    // never set.
    label = Keep(text);
}

void CollectionDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    // The field is inherited, not declared in CollectionDefImpl itself.
    item_id = std::move(id);
}

host::ItemPtr CollectionDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

}  // namespace hartcomps
