/*
 * Connects the host's calls to the static tables of the device description. The Init entries walk
 * a whole table, make a definition and an item id for each row and add them to the model. The
 * Compute entries arrive with a name and a definition, find the row of that name and let the
 * table's own procedure work on the definition. Nothing but the factory is kept between calls, so
 * a Compute call looks its row up afresh. Edit displays and write-as-one relations have no table
 * behind their entries.
 */
#include "frame/dd_data_model.h"

#include <utility>

#include "commands/command_table.h"
#include "frame/automation_collection.h"
#include "frame/declare.h"
#include "frame/dispatch.h"
#include "menus/menu_table.h"
#include "methods/method_table.h"
#include "relations/group_table.h"
#include "relations/relation_table.h"
#include "variables/variable_table.h"
#include "zorqlt.h"

namespace zorqlt {

namespace {

// DeclareEachFresh asks for a kind per row; for a table whose rows share one kind, this answers
// with the captured number and ignores the row. Row cannot be deduced from the argument, so
// callers spell it out, as in FixedKind<ArrayRow>.
template <class Row>
auto FixedKind(int32_t kind) {
    return [kind](const Row&) { return kind; };
}

// Runs the procedure of the row that carries the name; a name outside the
// table leaves Obj as it came.
template <class Row, class DefinitionPtr>
void RunIfFound(const Row* row, void (*procedure)(const Host&, const Row&, const DefinitionPtr&), const Host& host,
                const DefinitionPtr& obj) {
    // A null row is how a failed lookup arrives here. The callers build the Host as a temporary in
    // the argument list; it lives until this call returns, so a procedure must not keep a
    // reference to it.
    if (row) procedure(host, *row, obj);
}

}  // namespace

// ---- Declarations ------------------------------------------------------------------

void DDDataModel::InitVariables(host::ComponentModelPtr model, host::ItemIdListPtr, host::ItemIdListPtr) {
    // Neither id list is passed on, so variables join the model's items but are recorded in no
    // list.
    DeclareEachFresh(*factory_, model, VariableTable(), FixedKind<VariableRow>(host::KIND_VARIABLE),
                     [this](const VariableRow&) { return factory_->NewVariableDef(); });
}

void DDDataModel::InitCommands(host::ComponentModelPtr model, host::ItemIdListPtr commands, host::ItemIdListPtr) {
    // The commands list goes through as the last argument, so an id is added there before its item
    // joins the model. If the list is null, that step is skipped and the items are still declared.
    DeclareEachAhead(*factory_, model, CommandTable(), host::KIND_COMMAND, [this] { return factory_->NewCommandDef(); },
                     commands);
}

void DDDataModel::InitMenus(host::ComponentModelPtr model, host::ItemIdListPtr, host::ItemIdListPtr) {
    DeclareEachAhead(*factory_, model, MenuTable(), host::KIND_MENU, [this] { return factory_->NewMenuDef(); });
}

// The device has no edit displays.
void DDDataModel::InitEditDisplays(host::ComponentModelPtr, host::ItemIdListPtr, host::ItemIdListPtr) {}

void DDDataModel::InitMethods(host::ComponentModelPtr model, host::ItemIdListPtr, host::ItemIdListPtr) {
    DeclareEachAhead(*factory_, model, MethodTable(), host::KIND_METHOD, [this] { return factory_->NewMethodDef(); });
}

// Refresh (kind 5) and unit relations (kind 6) in one pass, each with a
// definition of its own kind.
void DDDataModel::InitRelations(host::ComponentModelPtr model, host::ItemIdListPtr, host::ItemIdListPtr relations) {
    for (const RelationRow& row : RelationTable()) {
        // Generic because the two definition types differ. The argument is evaluated before the
        // body runs, so the definition is made before its id, the same order as in
        // DeclareEachFresh.
        const auto declare = [&](const auto& definition) {
            const host::ItemIdPtr id = NewItemId(*factory_, row.name, row.kind);
            relations->Add(id, 0, 0);
            AddToModel(model, definition, id);
        };
        // Any kind other than refresh gets a unit definition, while the id carries row.kind as it
        // stands. A third kind in the table would need its own branch.
        if (row.kind == host::KIND_REFRESH_RELATION) {
            declare(factory_->NewRelationDef());
        } else {
            declare(factory_->NewUnitRelationDef());
        }
    }
}

void DDDataModel::InitArrays(host::ComponentModelPtr model, host::ItemIdListPtr, host::ItemIdListPtr) {
    DeclareEachFresh(*factory_, model, ArrayTable(), FixedKind<ArrayRow>(host::KIND_ARRAY),
                     [this](const ArrayRow&) { return factory_->NewArrayDef(); });
}

void DDDataModel::InitCollections(host::ComponentModelPtr model, host::ItemIdListPtr, host::ItemIdListPtr) {
    DeclareEachFresh(*factory_, model, CollectionTable(), FixedKind<CollectionRow>(host::KIND_COLLECTION),
                     [this](const CollectionRow&) { return factory_->NewCollectionDef(); });
}

// ---- Computations --------------------------------------------------------------------

host::VariableDefPtr DDDataModel::ComputeVarAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                  const std::string& name, host::VariableDefPtr& obj) {
    // kernel and model are moved into the Host and must not be used after this line. RunIfFound
    // passes the pointer as const, so the procedure can change the definition obj points to but
    // not swap it for another, and the caller gets its own object back.
    RunIfFound(FindByName(VariableTable(), name), FillVariable, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

// The type is filled together with all other attributes.
host::VariableDefPtr DDDataModel::ComputeVarType(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                 const std::string& name, host::VariableDefPtr& obj) {
    return ComputeVarAttrs(std::move(kernel), std::move(model), name, obj);
}

bool DDDataModel::ComputeVarValidity(host::KernelPtr kernel, host::ComponentModelPtr model, const std::string& name,
                                     host::VariableDefPtr& obj) {
    // The procedure runs before the flag is read, so the answer reflects this call. With an
    // unknown name the answer is whatever obj already held; obj must be non-null in either case.
    RunIfFound(FindByName(VariableTable(), name), ApplyVariableValidity, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj->Validity();
}

host::CommandDefPtr DDDataModel::ComputeCmdAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                 const std::string& name, host::CommandDefPtr& obj) {
    RunIfFound(FindByName(CommandTable(), name), FillCommand, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

host::MenuDefPtr DDDataModel::ComputeMenuAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                               const std::string& name, host::MenuDefPtr& obj) {
    RunIfFound(FindByName(MenuTable(), name), FillMenu, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

// No edit displays: every name comes back unchanged.
host::ObjectPtr DDDataModel::ComputeEditDisplayAttrs(host::KernelPtr, host::ComponentModelPtr, const std::string&,
                                                     host::ObjectPtr& obj) {
    return obj;
}

host::MethodDefPtr DDDataModel::ComputeMethodAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                   const std::string& name, host::MethodDefPtr& obj) {
    RunIfFound(FindByName(MethodTable(), name), FillMethod, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

bool DDDataModel::ComputeMethodValidity(host::KernelPtr kernel, host::ComponentModelPtr model,
                                        const std::string& name, host::MethodDefPtr& obj) {
    RunIfFound(FindByName(MethodTable(), name), ApplyMethodValidity, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj->IsValid();
}

host::RelationDefPtr DDDataModel::ComputeRefreshSpecifier(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                          const std::string& name, host::RelationDefPtr& obj) {
    // RelationTable holds both relation kinds, so the kind goes into the lookup with the name. The
    // row found has to suit FillRefreshRelation, which works on a different definition type from
    // FillUnitRelation.
    RunIfFound(FindByName(RelationTable(), name, host::KIND_REFRESH_RELATION), FillRefreshRelation,
               Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

host::UnitRelationDefPtr DDDataModel::ComputeUnitSpecifier(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                           const std::string& name, host::UnitRelationDefPtr& obj) {
    RunIfFound(FindByName(RelationTable(), name, host::KIND_UNIT_RELATION), FillUnitRelation,
               Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

// No write-as-one relations: every name comes back unchanged.
host::ObjectPtr DDDataModel::ComputeWriteAsOneSpecifier(host::KernelPtr, host::ComponentModelPtr,
                                                        const std::string&, host::ObjectPtr& obj) {
    return obj;
}

host::ArrayDefPtr DDDataModel::ComputeArrayAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                 const std::string& name, host::ArrayDefPtr& obj) {
    RunIfFound(FindByName(ArrayTable(), name), FillArray, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

host::CollectionDefPtr DDDataModel::ComputeCollectionAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                           const std::string& name, host::CollectionDefPtr& obj) {
    RunIfFound(FindByName(CollectionTable(), name), FillCollection, Host{*factory_, std::move(kernel), std::move(model), name}, obj);
    return obj;
}

void DDDataModel::ExecuteMethodBody(host::KernelPtr kernel, host::ComponentModelPtr model, const std::string& name,
                                    host::ObjectPtr& obj, bool& in_abort) {
    // No table lookup happens at this point: ExecuteMethod gets the name as it came, both inside
    // the Host and on its own, and obj and in_abort are the caller's variables handed straight on.
    ExecuteMethod(Host{*factory_, std::move(kernel), std::move(model), name}, name, obj, in_abort);
}

// Makes a new, empty collection per call, so what one caller adds does not show up for the next.
host::AutomationCollectionPtr DDDataModel::GetCompilerAttrs() { return std::make_shared<AutomationCollection>(); }

std::shared_ptr<host::IDDDataModel> CreateDDDataModel(host::FactoryPtr factory) {
    return std::make_shared<DDDataModel>(std::move(factory));
}

}  // namespace zorqlt
