// Refresh (and watch) relations and unit relations between variables.
#pragma once

#include <utility>
#include <vector>

#include "hartcomps/model/items.h"

namespace hartcomps {

// An ordered list of item ids, used for the refresh, watch and dependent lists alike. It holds ids
// rather than items, so an entry can name something that has not been looked up.
class RelationItemListImpl final : public Implements<host::RelationItemList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "RelationItemList"; }
    void Add(host::ItemIdPtr id) override;

    // Takes its memory through the base's Allocator(), which is usable here because bases are
    // constructed before members.
    HostList<host::ItemIdPtr> entries{Allocator()};
};

// One relation with two independent lists; setting one leaves the other untouched.
class RelationDefImpl final : public Implements<host::RelationDef>, public Definition {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "RelationDef"; }
    host::RelationItemListPtr RefreshItems() override;
    void SetRefreshItems(host::RelationItemListPtr list) override;
    host::RelationItemListPtr WatchItems() override;
    void SetWatchItems(host::RelationItemListPtr list) override;
    void SetItemId(host::ItemIdPtr id) override;
    host::ItemPtr AsItem() override;

    // Shared with whoever supplied it, so ids added to that list later show up here too.
    host::RelationItemListPtr refresh_items;
    host::RelationItemListPtr watch_items;
};

// Ties one unit item to a list of dependents. The item id from SetItemId names the relation itself
// and is separate from the unit's id.
class UnitRelationDefImpl final : public Implements<host::UnitRelationDef>, public Definition {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "UnitRelationDef"; }
    host::RelationItemListPtr DependentItems() override;
    void SetDependentItems(host::RelationItemListPtr list) override;
    void SetUnitItem(host::ItemIdPtr id) override;
    void SetItemId(host::ItemIdPtr id) override;
    host::ItemPtr AsItem() override;

    host::RelationItemListPtr dependent_items;
    host::ItemIdPtr unit_item;
};

}  // namespace hartcomps
