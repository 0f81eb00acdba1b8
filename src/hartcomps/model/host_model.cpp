/*
 * Assembles the host around one component, lets the component declare its items, and computes
 * their definitions when they are first needed. RunInit and DeclareAll fill the model;
 * EnsureComputed and Recompute then lead to Compute, which calls the component's operations for
 * the item's kind. The computed flag on each item is shared by these paths and is set before the
 * component runs, so a nested lookup does not start the same work again. Commands are indexed by
 * number at the first FindCommand, so declarations belong before it.
 */
#include "hartcomps/model/host_model.h"

#include <iterator>
#include <utility>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/item_kinds.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

namespace {

// Ties an operation to its name and to the component method that carries it out; all eight methods
// share one signature.
struct InitRow {
    InitOperation op;
    std::string_view name;
    void (host::IDDDataModel::*call)(host::ComponentModelPtr, host::ItemIdListPtr, host::ItemIdListPtr);
};

constexpr InitRow kInitRows[] = {
    {InitOperation::Variables, "InitVariables", &host::IDDDataModel::InitVariables},
    {InitOperation::Commands, "InitCommands", &host::IDDDataModel::InitCommands},
    {InitOperation::Menus, "InitMenus", &host::IDDDataModel::InitMenus},
    {InitOperation::EditDisplays, "InitEditDisplays", &host::IDDDataModel::InitEditDisplays},
    {InitOperation::Methods, "InitMethods", &host::IDDDataModel::InitMethods},
    {InitOperation::Relations, "InitRelations", &host::IDDDataModel::InitRelations},
    {InitOperation::Arrays, "InitArrays", &host::IDDDataModel::InitArrays},
    {InitOperation::Collections, "InitCollections", &host::IDDDataModel::InitCollections},
};

// Rows in the order of the operations, so that an operation finds its own.
static_assert([] {
    for (size_t i = 0; i < std::size(kInitRows); ++i) {
        if (static_cast<size_t>(kInitRows[i].op) != i) return false;
    }
    return true;
}());

// Indexes without a search or a range check, relying on the row order asserted above.
const InitRow& RowOf(InitOperation op) { return kInitRows[static_cast<size_t>(op)]; }

}  // namespace

std::string_view InitName(InitOperation op) { return RowOf(op).name; }

// Members are built in the order the class declares them: the factory needs the session and
// values, and the component needs the factory. The kernel receives this host while the two lists
// and the failures are not yet constructed, so its constructor must not use those.
HostModel::HostModel(const ComponentMaker& make_component)
    : session(std::make_shared<Session>()),
      values(std::make_shared<ValueStore>()),
      factory(std::make_shared<FactoryImpl>(session, values)),
      component(make_component(factory)),
      model(std::make_shared<ComponentModelImpl>(session, std::make_shared<ItemCollectionImpl>(session),
                                                 std::make_shared<DiagnosticLogImpl>(session))),
      kernel(std::make_shared<KernelImpl>(session, *this)),
      command_list(std::make_shared<ItemIdListImpl>(session)),
      relation_list(std::make_shared<ItemIdListImpl>(session)) {}

void HostModel::RunInit(InitOperation op) {
    ((*component).*RowOf(op).call)(model, command_list, relation_list);
}

void HostModel::DeclareAll(std::optional<InitOperation> except) {
    for (InitOperation op : kAllInits) {
        // An empty `except` equals no operation, so the default call runs all eight.
        if (op != except) RunInit(op);
    }
}

std::shared_ptr<ItemImpl> HostModel::Find(std::string_view name, int32_t kind) const {
    return model->items->Find(name, kind);
}

void HostModel::EnsureComputed(const std::shared_ptr<ItemImpl>& item) {
    if (item->computed) return;  // done, or being computed right now
    // Lives until the function returns, and so covers the whole computation.
    Session::Suspend host_work(*session);
    Compute(*item);
}

std::shared_ptr<ItemImpl> HostModel::FindCommand(int32_t number) {
    // Later calls use the finished index. While no command has a number it stays empty and the
    // items are walked again, but those already computed are not computed twice.
    if (commands_by_number_.empty()) {
        for (const auto& item : model->items->InOrder()) {
            const auto* command = ExactlyAs<const CommandDefImpl>(item->DefinitionObject().get());
            if (!command) continue;
            EnsureComputed(item);
            // Commands without a number are left out, and emplace keeps the first of two with the
            // same number.
            if (command->number) commands_by_number_.emplace(*command->number, item);
        }
    }
    auto found = commands_by_number_.find(number);
    return found == commands_by_number_.end() ? nullptr : found->second;
}

std::shared_ptr<ItemImpl> HostModel::KnownCommand(int32_t number) const {
    auto found = commands_by_number_.find(number);
    return found == commands_by_number_.end() ? nullptr : found->second;
}

void HostModel::Recompute(const std::shared_ptr<ItemImpl>& item) {
    // Compute then finds the flag set, so a variable that comes this way counts as recomputed.
    item->computed = true;
    // The component adds transactions, enumeration entries and limits to the
    // objects the host hands it: a computation anew starts from empty ones.
    const auto& definition = item->DefinitionObject();
    if (auto* command = ExactlyAs<CommandDefImpl>(definition.get())) command->transactions->entries.clear();
    if (auto* variable = ExactlyAs<VariableDefImpl>(definition.get())) {
        // The type is replaced, not emptied: anyone still holding the old type object sees it
        // unchanged.
        variable->type_def = MakeObject<TypeDefImpl>(session);
    }
    Session::Suspend host_work(*session);
    Compute(*item);
}

void HostModel::Compute(const ItemImpl& item) {
    // A lookup during or after this does not compute it again.
    const bool again = std::exchange(item.computed, true);
    const auto [id_name, kind] = KeyOf(item.Id());
    const ItemKind* row = FindItemKind(kind);
    if (!row) return;
    // EnsureComputed followed by one direct Compute of the same variable adds 1: the first run
    // found the flag false.
    if (again && kind == host::KIND_VARIABLE) ++variable_recomputations_;
    const std::string name(id_name);  // the component takes a string
    host::ObjectPtr definition = item.DefinitionObject();
    // The operations run in row order on the same definition object, so a later one sees what an
    // earlier one wrote.
    for (const auto& operation : row->operations) {
        if (operation.when_computing) operation.call(*this, name, definition);
    }
}

}  // namespace hartcomps
