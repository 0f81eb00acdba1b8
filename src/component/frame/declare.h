// Declaring items to the host: a definition object and an item id per item,
// bound together and added to the model's item collection.
#pragma once

#include <span>
#include <string_view>

#include "frame/host_calls.h"

namespace zorqlt {

// Binds a definition to its id and adds its item view to ComponentModel.Items.
template <class DefinitionPtr>
void AddToModel(const host::ComponentModelPtr& model, const DefinitionPtr& definition, const host::ItemIdPtr& id) {
    definition->SetItemId(id);
    const host::ItemPtr item = definition->AsItem();
    model->Items()->Add(item);
}

// Each item gets a fresh definition, made before its id (variables,
// relations, arrays, collections). `list` (CommandList or RelationList)
// receives the id when given.
template <class Table, class KindOf, class NewDefinition>
void DeclareEachFresh(host::Factory& factory, const host::ComponentModelPtr& model, const Table& table,
                      KindOf kind_of, NewDefinition new_definition, const host::ItemIdListPtr& list = nullptr) {
    for (const auto& row : table) {
        auto definition = new_definition(row);
        const host::ItemIdPtr id = NewItemId(factory, row.name, kind_of(row));
        if (list) list->Add(id, 0, 0);
        AddToModel(model, definition, id);
    }
}

// One definition is made before the first item and a fresh one after each
// item but the last (commands, menus, methods).
template <class Table, class NewDefinition>
void DeclareEachAhead(host::Factory& factory, const host::ComponentModelPtr& model, const Table& table, int32_t kind,
                      NewDefinition new_definition, const host::ItemIdListPtr& list = nullptr) {
    auto definition = new_definition();
    for (size_t i = 0; i < table.size(); ++i) {
        const host::ItemIdPtr id = NewItemId(factory, table[i].name, kind);
        if (list) list->Add(id, 0, 0);
        AddToModel(model, definition, id);
        if (i + 1 < table.size()) definition = new_definition();
    }
}

}  // namespace zorqlt
