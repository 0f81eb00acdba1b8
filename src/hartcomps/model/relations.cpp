/*
 * Implements the definitions that tie variables together through lists of item ids. A list is
 * filled by Add and handed to a definition, which holds the pointer and answers that same list
 * again. No setter checks or resolves an id; the definitions just record what they are told.
 */
#include "hartcomps/model/relations.h"

namespace hartcomps {

void RelationItemListImpl::Add(host::ItemIdPtr id) {
    Call call(*this, "Add", id);
    // Appends in call order, with no test for a null id or a duplicate.
    entries.push_back(std::move(id));
}

host::RelationItemListPtr RelationDefImpl::RefreshItems() {
    Call call(*this, "RefreshItems");
    // Creates no list on demand: while none is stored, the answer is an empty pointer.
    return call.Returns(refresh_items);
}

void RelationDefImpl::SetRefreshItems(host::RelationItemListPtr list) {
    Call call(*this, "SetRefreshItems", list);
    // Replaces the earlier list as a whole; entries of the two are not merged.
    refresh_items = std::move(list);
}

host::RelationItemListPtr RelationDefImpl::WatchItems() {
    Call call(*this, "WatchItems");
    return call.Returns(watch_items);
}

void RelationDefImpl::SetWatchItems(host::RelationItemListPtr list) {
    Call call(*this, "SetWatchItems", list);
    watch_items = std::move(list);
}

void RelationDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

host::ItemPtr RelationDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

host::RelationItemListPtr UnitRelationDefImpl::DependentItems() {
    Call call(*this, "DependentItems");
    return call.Returns(dependent_items);
}

void UnitRelationDefImpl::SetDependentItems(host::RelationItemListPtr list) {
    Call call(*this, "SetDependentItems", list);
    // The trace call above must take the list first, because this move empties the parameter.
    dependent_items = std::move(list);
}

void UnitRelationDefImpl::SetUnitItem(host::ItemIdPtr id) {
    Call call(*this, "SetUnitItem", id);
    unit_item = std::move(id);
}

void UnitRelationDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

host::ItemPtr UnitRelationDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

}  // namespace hartcomps
