// Filling a menu: its label, a new entry list, then one menu item per entry
// with the entry's item, its qualifiers and its place at the end of the list.
#include <string>

#include "frame/errors.h"
#include "frame/host_calls.h"
#include "frame/references.h"
#include "menus/menu_table.h"

namespace zorqlt {

namespace {

// What a menu entry may show: variables, menus, edit displays and methods.
constexpr std::string_view kNotAMenuEntry = ": reference must evaluate to variables, menus, edit displays, or methods ";

host::ItemIdPtr DynamicVariableValue(const Host& host, const MenuEntry& entry) {
    const ArrayMemberReference reference{"dynamic_variables", entry.index, "DIGITAL_VALUE", entry.position};
    return ResolveArrayMember(host,
                              reference,
                              {host::KIND_VARIABLE, host::KIND_MENU, host::KIND_EDIT_DISPLAY, host::KIND_METHOD},
                              kNotAMenuEntry);
}

// The member is taken as found. A member that is missing cannot give an
// item id: that ends the call with an error instead of going on without one.
host::ItemIdPtr DtmDataMember(const Host& host, const MenuEntry& entry) {
    const host::ItemIdPtr collection_id = NewItemId(host.factory, "DTMData", host::KIND_COLLECTION);
    const host::CollectionDefPtr collection = host.kernel->GetCollection(collection_id)->AsItem()->AsCollection();
    const host::ItemPtr member = host.kernel->MemberNamed(collection, std::string(entry.name));
    if (!member) {
        RaiseItemError(host, host::E_INVALIDARG_CODE,
                       "member \"" + std::string(entry.name) + "\" of DTMData evaluates to Nothing");
    }
    return member->ItemId();
}

host::ItemIdPtr EntryItemId(const Host& host, const MenuEntry& entry) {
    switch (entry.form) {
        case EntryForm::Named: return NewItemId(host.factory, entry.name, entry.kind);
        case EntryForm::DynamicVariable: return DynamicVariableValue(host, entry);
        case EntryForm::DtmDataMember: return DtmDataMember(host, entry);
    }
    return nullptr;
}

// Qualifier indexes in ascending order.
void SetQualifiers(const host::MenuItemPtr& item, uint32_t qualifiers) {
    for (int32_t index = 0; index < 32; ++index) {
        if (qualifiers & (1u << index)) item->SetQualifier(index, true);
    }
}

}  // namespace

void FillMenu(const Host& host, const MenuRow& row, const host::MenuDefPtr& obj) {
    obj->SetLabel(std::string(row.label));
    obj->SetItems(host.factory.NewMenuItemList());
    for (const MenuEntry& entry : row.entries) {
        const host::MenuItemPtr item = host.factory.NewMenuItem();
        item->SetItem(EntryItemId(host, entry));
        SetQualifiers(item, entry.qualifiers);
        obj->Items()->Add(item, 0, false);
    }
}

}  // namespace zorqlt
