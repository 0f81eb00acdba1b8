/*
 * Stores the menu definitions handed in through the host interfaces; each method opens a Call with
 * its name and arguments before it touches any state.
 */
#include "menus.h"

namespace hartcomps {

void MenuItemImpl::SetItem(host::ItemIdPtr id) {
    // Has to come before the move below, which would leave id empty.
    Call call(*this, "SetItem", id);
    item = std::move(id);
    // Set even for a null id, which tells that case from an item never set.
    item_set = true;
}

void MenuItemImpl::SetQualifier(int32_t index, bool value) {
    Call call(*this, "SetQualifier", index, value);
    // Appends without a search, so setting the same index twice keeps both entries in call order.
    qualifiers.emplace_back(index, value);
}

void MenuItemListImpl::Add(host::MenuItemPtr item, int32_t position, bool flag) {
    Call call(*this, "Add", item, position, flag);
    InsertAt(entries, position, Entry{std::move(item), flag});
}

host::MenuItemListPtr MenuDefImpl::Items() {
    Call call(*this, "Items");
    return call.Returns(items);
}

void MenuDefImpl::SetItems(host::MenuItemListPtr list) {
    Call call(*this, "SetItems", list);
    items = std::move(list);
}

void MenuDefImpl::SetLabel(const std::string& text) {
    Call call(*this, "SetLabel", text);
    label = text;
}

void MenuDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

host::ItemPtr MenuDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

}  // namespace hartcomps
