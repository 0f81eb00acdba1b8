#include "hartcomps/model/host_model.h"

#include <utility>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/groups.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/relations.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

std::string_view InitName(InitOperation op) {
    switch (op) {
        case InitOperation::Variables: return "InitVariables";
        case InitOperation::Commands: return "InitCommands";
        case InitOperation::Menus: return "InitMenus";
        case InitOperation::EditDisplays: return "InitEditDisplays";
        case InitOperation::Methods: return "InitMethods";
        case InitOperation::Relations: return "InitRelations";
        case InitOperation::Arrays: return "InitArrays";
        case InitOperation::Collections: return "InitCollections";
    }
    return "";
}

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
    auto& c = *component;
    switch (op) {
        case InitOperation::Variables: c.InitVariables(model, command_list, relation_list); break;
        case InitOperation::Commands: c.InitCommands(model, command_list, relation_list); break;
        case InitOperation::Menus: c.InitMenus(model, command_list, relation_list); break;
        case InitOperation::EditDisplays: c.InitEditDisplays(model, command_list, relation_list); break;
        case InitOperation::Methods: c.InitMethods(model, command_list, relation_list); break;
        case InitOperation::Relations: c.InitRelations(model, command_list, relation_list); break;
        case InitOperation::Arrays: c.InitArrays(model, command_list, relation_list); break;
        case InitOperation::Collections: c.InitCollections(model, command_list, relation_list); break;
    }
}

void HostModel::DeclareAll(std::optional<InitOperation> except) {
    for (InitOperation op : kAllInits) {
        if (op != except) RunInit(op);
    }
}

std::shared_ptr<ItemImpl> HostModel::Find(std::string_view name, int32_t kind) const {
    return model->items->Find(name, kind);
}

void HostModel::EnsureComputed(const std::shared_ptr<ItemImpl>& item) {
    if (item->computed) return;  // done, or being computed right now
    Session::Suspend host_work(*session);
    Compute(*item);
}

namespace {

template <class Interface, class Impl>
std::shared_ptr<Interface> RequiredDefinition(const ItemImpl& item) {
    auto definition = DefinitionAs<Interface, Impl>(item);
    if (!definition) {
        throw host::Error(host::E_NOINTERFACE_CODE, "ZORHartComps.Kernel", "the item's definition is of another kind");
    }
    return definition;
}

}  // namespace

std::shared_ptr<ItemImpl> HostModel::FindCommand(int32_t number) {
    if (commands_by_number_.empty()) {
        for (const auto& item : model->items->InOrder()) {
            const auto* command = ExactlyAs<const CommandDefImpl>(item->DefinitionObject().get());
            if (!command) continue;
            EnsureComputed(item);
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
    item->computed = true;
    // The component adds transactions, enumeration entries and limits to the
    // objects the host hands it: a computation anew starts from empty ones.
    const auto& definition = item->DefinitionObject();
    if (auto* command = ExactlyAs<CommandDefImpl>(definition.get())) command->transactions->entries.clear();
    if (auto* variable = ExactlyAs<VariableDefImpl>(definition.get())) {
        variable->type_def = MakeObject<TypeDefImpl>(session);
    }
    Session::Suspend host_work(*session);
    Compute(*item);
}

void HostModel::Compute(const ItemImpl& item) {
    // A lookup during or after this does not compute it again.
    const bool again = std::exchange(item.computed, true);
    const auto [id_name, kind] = KeyOf(item.Id());
    const std::string name(id_name);  // the component takes a string
    auto& c = *component;
    switch (kind) {
        case host::KIND_VARIABLE: {
            if (again) ++variable_recomputations_;
            auto obj = RequiredDefinition<host::VariableDef, VariableDefImpl>(item);
            c.ComputeVarAttrs(kernel, model, name, obj);
            c.ComputeVarValidity(kernel, model, name, obj);
            break;
        }
        case host::KIND_COMMAND: {
            auto obj = RequiredDefinition<host::CommandDef, CommandDefImpl>(item);
            c.ComputeCmdAttrs(kernel, model, name, obj);
            break;
        }
        case host::KIND_MENU: {
            auto obj = RequiredDefinition<host::MenuDef, MenuDefImpl>(item);
            c.ComputeMenuAttrs(kernel, model, name, obj);
            break;
        }
        case host::KIND_METHOD: {
            auto obj = RequiredDefinition<host::MethodDef, MethodDefImpl>(item);
            c.ComputeMethodAttrs(kernel, model, name, obj);
            c.ComputeMethodValidity(kernel, model, name, obj);
            break;
        }
        case host::KIND_REFRESH_RELATION: {
            auto obj = RequiredDefinition<host::RelationDef, RelationDefImpl>(item);
            c.ComputeRefreshSpecifier(kernel, model, name, obj);
            break;
        }
        case host::KIND_UNIT_RELATION: {
            auto obj = RequiredDefinition<host::UnitRelationDef, UnitRelationDefImpl>(item);
            c.ComputeUnitSpecifier(kernel, model, name, obj);
            break;
        }
        case host::KIND_ARRAY: {
            auto obj = RequiredDefinition<host::ArrayDef, ArrayDefImpl>(item);
            c.ComputeArrayAttrs(kernel, model, name, obj);
            break;
        }
        case host::KIND_COLLECTION: {
            auto obj = RequiredDefinition<host::CollectionDef, CollectionDefImpl>(item);
            c.ComputeCollectionAttrs(kernel, model, name, obj);
            break;
        }
        default: break;
    }
}

}  // namespace hartcomps
