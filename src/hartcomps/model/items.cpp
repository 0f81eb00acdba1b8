/*
 * Implements the objects through which items are identified, viewed, collected and listed. The
 * interface methods open a Call first, pass any answer through call.Returns and report misuse by
 * throwing host::Error. KeyOf reduces an id to its name and kind, and the collection both stores
 * and finds items by that pair. An item view keeps no id of its own: it reads it from the
 * definition it was made for.
 */
#include "hartcomps/model/items.h"

#include "hartcomps/model/groups.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

void ItemIdImpl::Define(const std::string& n, int32_t k) {
    Call call(*this, "Define", n, k);
    name = Keep(n);
    kind = k;
}

std::string ItemIdImpl::Name() {
    Call call(*this, "Name");
    return call.Returns(name.str());
}

int32_t ItemIdImpl::Kind() {
    Call call(*this, "Kind");
    return call.Returns(kind);
}

std::pair<std::string_view, int32_t> KeyOf(const host::ItemIdPtr& id) {
    // Reads the fields directly instead of through Name and Kind, so no Call is opened. An id
    // object of any other class ends in the error below.
    if (const auto* own = ExactlyAs<const ItemIdImpl>(id.get())) return {own->name, own->kind};
    throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.ItemId", "not an item id of this host");
}

// The item owns the definition, so the definition may hold the item only weakly; a strong pointer
// would make a cycle that is never freed. `self` must be the object this Definition is part of,
// because the item keeps a plain reference to *this and relies on that ownership to keep it alive.
// Once the last holder lets go, the next call makes a new item, with `computed` false again.
std::shared_ptr<ItemImpl> Definition::ItemOf(HostObject& self) {
    auto item = item_.lock();
    if (!item) {
        item = MakeObject<ItemImpl>(self.GetSessionPtr(), self.SelfObject(), *this);
        item_ = item;
    }
    return item;
}

host::ItemIdPtr ItemImpl::ItemId() {
    Call call(*this, "ItemId");
    return call.Returns(state_.item_id);
}

template <class Interface, class Impl>
std::shared_ptr<Interface> ItemImpl::As(const char* operation) {
    Call call(*this, operation);
    auto definition = DefinitionAs<Interface, Impl>(*this);
    if (!definition) {
        throw host::Error(host::E_NOINTERFACE_CODE, std::string("ZORHartComps.Item.") + operation,
                          "the item is not of that kind");
    }
    return call.Returns(definition);
}

host::VariableDefPtr ItemImpl::AsVariable() { return As<host::VariableDef, VariableDefImpl>("AsVariable"); }
host::MethodDefPtr ItemImpl::AsMethod() { return As<host::MethodDef, MethodDefImpl>("AsMethod"); }
host::ArrayDefPtr ItemImpl::AsArray() { return As<host::ArrayDef, ArrayDefImpl>("AsArray"); }
host::CollectionDefPtr ItemImpl::AsCollection() { return As<host::CollectionDef, CollectionDefImpl>("AsCollection"); }

void ItemCollectionImpl::Add(host::ItemPtr item) {
    Call call(*this, "Add", item);
    // Shares ownership with `item` but points at the ItemImpl. For an item of another class the
    // stored pointer is null, which the test below catches.
    auto own = std::shared_ptr<ItemImpl>(item, ExactlyAs<ItemImpl>(item.get()));
    if (!own || !own->Id()) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.ItemCollection.Add",
                          "the item has no item id");
    }
    const auto [name, kind] = KeyOf(own->Id());
    // The map comes first, so a duplicate throws before order_ is touched and the two stay in
    // step. Only the pair has to be unique: a variable and a menu may share a name. `own` is
    // copied here because order_ still needs it.
    if (!by_key_.try_emplace({Keep(name), kind}, own).second) {
        throw host::Error(host::E_INVALIDARG_CODE, "ZORHartComps.ItemCollection.Add",
                          "item \"" + std::string(name) + "\" of kind " + std::to_string(kind) +
                              " is already declared");
    }
    order_.push_back(std::move(own));
}

host::ItemPtr ItemCollectionImpl::Item(host::ItemIdPtr id) {
    Call call(*this, "Item", id);
    const auto [name, kind] = KeyOf(id);
    auto found = Find(name, kind);
    if (!found) {
        throw host::Error(host::DISP_E_BADINDEX_CODE, "ZORHartComps.ItemCollection.Item",
                          "unknown item \"" + std::string(name) + "\" of kind " + std::to_string(kind));
    }
    return call.Returns(host::ItemPtr(found));
}

std::shared_ptr<ItemImpl> ItemCollectionImpl::Find(std::string_view name, int32_t kind) const {
    auto found = by_key_.find(KeyView(name, kind));
    // A miss is an ordinary answer here; Item turns it into an error for the component.
    return found == by_key_.end() ? nullptr : found->second;
}

void ItemIdListImpl::Add(host::ItemIdPtr id, int32_t position, int32_t flag) {
    Call call(*this, "Add", id, position, flag);
    InsertAt(entries, position, Entry{std::move(id), flag});
}

int32_t ItemIdListImpl::Count() {
    Call call(*this, "Count");
    return call.Returns(static_cast<int32_t>(entries.size()));
}

host::ItemIdPtr ItemIdListImpl::Item(int32_t index) {
    Call call(*this, "Item", index);
    // Positions count from 1, so three entries accept 1 to 3. Without the lower bound, 0 would
    // pass and read before the first entry.
    if (index < 1 || static_cast<size_t>(index) > entries.size()) {
        throw host::Error(host::DISP_E_BADINDEX_CODE, "ZORHartComps.ItemIdList.Item", "index out of range");
    }
    return call.Returns(entries[index - 1].id);
}

void DiagnosticLogImpl::Write(const std::string& text) {
    Call call(*this, "Write", text);
    messages.push_back(text);
}

}  // namespace hartcomps
