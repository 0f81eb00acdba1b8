/*
 * Stores what menu definitions are given and flattens a menu tree into the variables and methods
 * it shows. The interface methods open a Call, then store or answer a field. The two free
 * functions at the end read those fields directly, without such calls. Both hand an empty path and
 * an empty result list to CollectItems, which shares them through its whole recursion.
 */
#include "hartcomps/model/menus.h"

#include <algorithm>

#include "hartcomps/model/host_model.h"

namespace hartcomps {

void MenuItemImpl::SetItem(host::ItemIdPtr id) {
    Call call(*this, "SetItem", id);
    item = std::move(id);
    // Kept apart from the pointer, so that an entry given a null id still counts as set.
    item_set = true;
}

void MenuItemImpl::SetQualifier(int32_t index, bool value) {
    Call call(*this, "SetQualifier", index, value);
    // Appends without looking for the index, so setting index 2 twice leaves two pairs.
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
    label = Keep(text);
}

void MenuDefImpl::SetItemId(host::ItemIdPtr id) {
    Call call(*this, "SetItemId", id);
    item_id = std::move(id);
}

host::ItemPtr MenuDefImpl::AsItem() {
    Call call(*this, "AsItem");
    return call.Returns(host::ItemPtr(ItemOf(*this)));
}

namespace {

// The variables (and the methods, with `methods`) a menu shows, its
// submenus' included, each once, in the order they appear.
void CollectItems(HostModel& host, const std::string& menu, bool methods, std::vector<std::string>& path,
                  std::vector<std::pair<std::string, int32_t>>& out) {
    const auto item = host.Find(menu, host::KIND_MENU);
    // The path holds just the menus now open, so A showing B showing A stops at the second A. A
    // submenu reached by two separate branches is walked twice, and the search of the result list
    // keeps its items single.
    if (!item || std::find(path.begin(), path.end(), menu) != path.end()) return;
    // Must come before the definition is read, since a definition is computed on first use.
    host.EnsureComputed(item);
    const auto* definition = ExactlyAs<const MenuDefImpl>(item->DefinitionObject().get());
    const auto* list = definition ? ExactlyAs<const MenuItemListImpl>(definition->items.get()) : nullptr;
    if (!list) return;
    path.push_back(menu);
    for (const auto& entry : list->entries) {
        const auto* menu_item = ExactlyAs<const MenuItemImpl>(entry.item.get());
        // An entry without an id names nothing to show.
        if (!menu_item || !menu_item->item) continue;
        const auto [id_name, kind] = KeyOf(menu_item->item);
        std::pair<std::string, int32_t> key{std::string(id_name), kind};
        if (kind == host::KIND_MENU) {
            // Recursing at the entry's own place puts the submenu's items between its neighbours.
            CollectItems(host, key.first, methods, path, out);
        } else if ((kind == host::KIND_VARIABLE || (methods && kind == host::KIND_METHOD)) &&
                   std::find(out.begin(), out.end(), key) == out.end()) {
            // The key pairs name with kind, so a variable and a method of the same name both stay.
            out.push_back(std::move(key));
        }
    }
    // Reopens this menu to sibling branches; left on the path, it would be taken for a cycle
    // there.
    path.pop_back();
}

}  // namespace

std::vector<std::string> VariablesInMenu(HostModel& host, const std::string& menu) {
    std::vector<std::string> path;
    std::vector<std::pair<std::string, int32_t>> found;
    CollectItems(host, menu, false, path, found);
    std::vector<std::string> out;
    // The kind can be dropped, because without methods the walk collects variables alone.
    for (auto& [name, kind] : found) out.push_back(std::move(name));
    return out;
}

std::vector<std::shared_ptr<ItemImpl>> ItemsInMenu(HostModel& host, const std::string& menu) {
    std::vector<std::string> path;
    std::vector<std::pair<std::string, int32_t>> found;
    CollectItems(host, menu, true, path, found);
    std::vector<std::shared_ptr<ItemImpl>> out;
    for (const auto& [name, kind] : found) {
        // A menu may name an item the host does not have; such a name is left out, so the result
        // can be shorter than the list found.
        if (auto item = host.Find(name, kind)) out.push_back(std::move(item));
    }
    return out;
}

}  // namespace hartcomps
