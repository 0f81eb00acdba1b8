// Menu definitions and their entries.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/items.h"

namespace hartcomps {

class MenuItemImpl final : public Implements<host::MenuItem> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "MenuItem"; }
    void SetItem(host::ItemIdPtr id) override;
    void SetQualifier(int32_t index, bool value) override;

    host::ItemIdPtr item;
    bool item_set = false;
    std::vector<std::pair<int32_t, bool>> qualifiers;  // in the order set
};

class MenuItemListImpl final : public Implements<host::MenuItemList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "MenuItemList"; }
    void Add(host::MenuItemPtr item, int32_t position, bool flag) override;

    struct Entry {
        host::MenuItemPtr item;
        bool flag;
    };
    HostList<Entry> entries{Allocator()};
};

class MenuDefImpl final : public Implements<host::MenuDef>, public Definition {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "MenuDef"; }
    host::MenuItemListPtr Items() override;
    void SetItems(host::MenuItemListPtr list) override;
    void SetLabel(const std::string& text) override;
    void SetItemId(host::ItemIdPtr id) override;
    host::ItemPtr AsItem() override;

    host::MenuItemListPtr items;
    std::optional<HostText> label;
};

class HostModel;

// The variables a menu shows, its submenus' included, each once, in the
// order they appear; empty for a menu that is not declared.
std::vector<std::string> VariablesInMenu(HostModel& host, const std::string& menu);
// The variables and methods a menu shows, as VariablesInMenu.
std::vector<std::shared_ptr<ItemImpl>> ItemsInMenu(HostModel& host, const std::string& menu);

}  // namespace hartcomps
