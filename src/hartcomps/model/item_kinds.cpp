/*
 * Ties each kind of item to the function that makes its definition and to the component operations
 * that run on it, all in one constant table. A caller takes a row, makes a definition with it and
 * passes that by reference to an operation's `call`. Behind each `call` stands an instance of
 * Compute, which turns the untyped definition into the interface the component method expects, and
 * the method's answer into a ComputeResult. The table has no changing state; what an operation
 * works on comes in through the HostModel and the definition.
 */
#include "hartcomps/model/item_kinds.h"

#include <algorithm>
#include <type_traits>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/groups.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/relations.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

namespace {

using Component = host::IDDDataModel;

// The definition object as `Interface`, which the operation needs.
template <class Interface, class Impl>
std::shared_ptr<Interface> RequiredAs(const host::ObjectPtr& object) {
    // This host's own class is tried first and a dynamic cast second, so a definition that the
    // component replaced with its own implementation of the interface is still accepted.
    auto typed = ObjectAs<Interface, Impl>(object);
    if (!typed) {
        throw host::Error(host::E_NOINTERFACE_CODE, "ZORHartComps.Kernel", "the item's definition is of another kind");
    }
    return typed;
}

// One compute operation of the component on a definition of `Interface`.
template <class Interface, class Impl, auto Operation>
ComputeResult Compute(HostModel& host, const std::string& item, host::ObjectPtr& definition) {
    // With host::Object as the interface, the component method takes the caller's pointer itself,
    // so nothing has to be cast or stored back. These instances have void as Impl, which must not
    // reach RequiredAs; `if constexpr` drops the other branch for them.
    if constexpr (std::is_same_v<Interface, host::Object>) {
        return ComputeResult(((*host.component).*Operation)(host.kernel, host.model, item, definition));
    } else {
        // A local pointer of the interface type is needed because the method cannot bind to the
        // caller's host::ObjectPtr.
        auto typed = RequiredAs<Interface, Impl>(definition);
        auto result = ((*host.component).*Operation)(host.kernel, host.model, item, typed);
        // Whatever the component left in `typed` goes back to the caller here; without this a
        // replaced definition would be lost. If the operation throws, this step is skipped and the
        // caller's pointer stays as it was.
        definition = std::static_pointer_cast<host::Object>(typed);
        // Validity operations answer with a bool, the others with a definition pointer that has to
        // become a host::ObjectPtr to fit the variant. The choice is made at compile time, since
        // the pointer cast would not compile for a bool.
        if constexpr (std::is_same_v<decltype(result), bool>) {
            return ComputeResult(result);
        } else {
            return ComputeResult(std::static_pointer_cast<host::Object>(result));
        }
    }
}

// A new definition object of this host's class, as the host makes it.
template <class Impl>
std::shared_ptr<Impl> NewDefinition(HostModel& host) {
    // The general case, for menus, relations, arrays and collections: the object is built directly
    // in the host's session.
    return std::make_shared<Impl>(host.session);
}
// Variables, commands and methods come from the host's factory instead. The casts in these three
// specialisations are unchecked, so the factory has to return this host's own classes, or
// FreshDefinition would write item_id into a foreign object.
template <>
std::shared_ptr<VariableDefImpl> NewDefinition(HostModel& host) {
    return std::static_pointer_cast<VariableDefImpl>(host.factory->MakeVariableDef());
}
template <>
std::shared_ptr<CommandDefImpl> NewDefinition(HostModel& host) {
    return std::static_pointer_cast<CommandDefImpl>(host.factory->MakeCommandDef());
}
template <>
std::shared_ptr<MethodDefImpl> NewDefinition(HostModel& host) {
    return std::static_pointer_cast<MethodDefImpl>(host.factory->MakeMethodDef());
}

// A fresh definition bound to the item's id (the host's own work, not traced).
template <class Interface, class Impl, int32_t Kind>
host::ObjectPtr FreshDefinition(HostModel& host, const std::string& name) {
    auto definition = NewDefinition<Impl>(host);
    auto id = std::make_shared<ItemIdImpl>(host.session);
    // The id's fields are set directly, since Define would open a Call for it. The id needs its
    // own kept text because `name` belongs to the caller.
    id->name = id->Keep(name);
    id->kind = Kind;
    definition->item_id = id;
    // Going by way of Interface settles which host::Object base the pointer refers to: the one
    // beneath that interface.
    return std::static_pointer_cast<host::Object>(std::static_pointer_cast<Interface>(definition));
}

// Fills the slot of kinds that start without a definition, so a caller can call fresh_definition
// on any row without testing the pointer first.
host::ObjectPtr NoDefinition(HostModel&, const std::string&) { return nullptr; }

// Entry order is call order, so attributes come before validity. The false on ComputeVarType keeps
// it out of the ordinary computation of a variable while its entry point stays listed.
constexpr ComputeOperation kVariableOperations[] = {
    {"ComputeVarAttrs", Compute<host::VariableDef, VariableDefImpl, &Component::ComputeVarAttrs>, true},
    {"ComputeVarType", Compute<host::VariableDef, VariableDefImpl, &Component::ComputeVarType>, false},
    {"ComputeVarValidity", Compute<host::VariableDef, VariableDefImpl, &Component::ComputeVarValidity>, true},
};
constexpr ComputeOperation kCommandOperations[] = {
    {"ComputeCmdAttrs", Compute<host::CommandDef, CommandDefImpl, &Component::ComputeCmdAttrs>, true},
};
constexpr ComputeOperation kMenuOperations[] = {
    {"ComputeMenuAttrs", Compute<host::MenuDef, MenuDefImpl, &Component::ComputeMenuAttrs>, true},
};
// host::Object with void selects the untyped branch of Compute, so the component receives the null
// pointer from NoDefinition and may put an object there.
constexpr ComputeOperation kEditDisplayOperations[] = {
    {"ComputeEditDisplayAttrs", Compute<host::Object, void, &Component::ComputeEditDisplayAttrs>, false},
};
constexpr ComputeOperation kMethodOperations[] = {
    {"ComputeMethodAttrs", Compute<host::MethodDef, MethodDefImpl, &Component::ComputeMethodAttrs>, true},
    {"ComputeMethodValidity", Compute<host::MethodDef, MethodDefImpl, &Component::ComputeMethodValidity>, true},
};
constexpr ComputeOperation kRefreshRelationOperations[] = {
    {"ComputeRefreshSpecifier", Compute<host::RelationDef, RelationDefImpl, &Component::ComputeRefreshSpecifier>, true},
};
constexpr ComputeOperation kUnitRelationOperations[] = {
    {"ComputeUnitSpecifier", Compute<host::UnitRelationDef, UnitRelationDefImpl, &Component::ComputeUnitSpecifier>,
     true},
};
constexpr ComputeOperation kWriteAsOneOperations[] = {
    {"ComputeWriteAsOneSpecifier", Compute<host::Object, void, &Component::ComputeWriteAsOneSpecifier>, false},
};
constexpr ComputeOperation kArrayOperations[] = {
    {"ComputeArrayAttrs", Compute<host::ArrayDef, ArrayDefImpl, &Component::ComputeArrayAttrs>, true},
};
constexpr ComputeOperation kCollectionOperations[] = {
    {"ComputeCollectionAttrs", Compute<host::CollectionDef, CollectionDefImpl, &Component::ComputeCollectionAttrs>,
     true},
};

// Rows point at functions and static arrays, so a row pointer or span stays valid for the whole
// run. Where a row uses FreshDefinition, its kind code stands twice, as the first field and as the
// last template argument. The two must agree, or the fresh id would carry another kind than its
// row.
const ItemKind kItemKinds[] = {
    {host::KIND_VARIABLE, "variable", true, FreshDefinition<host::VariableDef, VariableDefImpl, host::KIND_VARIABLE>,
     kVariableOperations},
    {host::KIND_COMMAND, "command", true, FreshDefinition<host::CommandDef, CommandDefImpl, host::KIND_COMMAND>,
     kCommandOperations},
    {host::KIND_MENU, "menu", true, FreshDefinition<host::MenuDef, MenuDefImpl, host::KIND_MENU>, kMenuOperations},
    {host::KIND_EDIT_DISPLAY, "edit display", false, NoDefinition, kEditDisplayOperations},
    {host::KIND_METHOD, "method", true, FreshDefinition<host::MethodDef, MethodDefImpl, host::KIND_METHOD>,
     kMethodOperations},
    {host::KIND_REFRESH_RELATION, "refresh relation", true,
     FreshDefinition<host::RelationDef, RelationDefImpl, host::KIND_REFRESH_RELATION>, kRefreshRelationOperations},
    {host::KIND_UNIT_RELATION, "unit relation", true,
     FreshDefinition<host::UnitRelationDef, UnitRelationDefImpl, host::KIND_UNIT_RELATION>, kUnitRelationOperations},
    {kNotAnItemKind, "write-as-one relation", false, NoDefinition, kWriteAsOneOperations},
    {host::KIND_ARRAY, "array", true, FreshDefinition<host::ArrayDef, ArrayDefImpl, host::KIND_ARRAY>,
     kArrayOperations},
    {host::KIND_COLLECTION, "collection", true,
     FreshDefinition<host::CollectionDef, CollectionDefImpl, host::KIND_COLLECTION>, kCollectionOperations},
};

}  // namespace

std::span<const ItemKind> ItemKinds() { return kItemKinds; }

const ItemKind* FindItemKind(int32_t kind) {
    // The write-as-one row carries this same value in its kind field, so without the test a search
    // for -1 would find it. An ItemIdImpl that was never defined also has kind -1, and must not be
    // taken for such a relation.
    if (kind == kNotAnItemKind) return nullptr;
    const auto* found = std::find_if(std::begin(kItemKinds), std::end(kItemKinds),
                                     [kind](const ItemKind& row) { return row.kind == kind; });
    return found == std::end(kItemKinds) ? nullptr : found;
}

}  // namespace hartcomps
