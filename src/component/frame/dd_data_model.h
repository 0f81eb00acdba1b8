// DDDataModel: the host's only way to learn the device description. Each
// entry hands its arguments to the dispatcher of its table.
#pragma once

#include "host/contract.h"

namespace zorqlt {

// Apart from factory_ the object has no state: the Init entries leave their results in the model
// and lists passed in, the Compute entries in the definition passed in. Inside this class the two
// groups do not depend on each other, so a Compute call finds its row whether or not the matching
// Init entry has run.
class DDDataModel final : public host::IDDDataModel {
public:
    // Takes the factory by value and moves it into place. It must not be null, as entries such as
    // InitVariables and ComputeVarAttrs dereference it without a test.
    explicit DDDataModel(host::FactoryPtr factory) : factory_(std::move(factory)) {}

    // The Init entries share one signature, but commands is used by InitCommands and relations by
    // InitRelations; the others ignore both lists.
    void InitVariables(host::ComponentModelPtr model, host::ItemIdListPtr commands, host::ItemIdListPtr relations) override;
    void InitCommands(host::ComponentModelPtr model, host::ItemIdListPtr commands, host::ItemIdListPtr relations) override;
    void InitMenus(host::ComponentModelPtr model, host::ItemIdListPtr commands, host::ItemIdListPtr relations) override;
    void InitEditDisplays(host::ComponentModelPtr model, host::ItemIdListPtr commands,
                          host::ItemIdListPtr relations) override;
    void InitMethods(host::ComponentModelPtr model, host::ItemIdListPtr commands, host::ItemIdListPtr relations) override;
    // relations must not be null here: ids are added to it without the null test that InitCommands
    // gets from DeclareEachAhead.
    void InitRelations(host::ComponentModelPtr model, host::ItemIdListPtr commands, host::ItemIdListPtr relations) override;
    void InitArrays(host::ComponentModelPtr model, host::ItemIdListPtr commands, host::ItemIdListPtr relations) override;
    void InitCollections(host::ComponentModelPtr model, host::ItemIdListPtr commands,
                         host::ItemIdListPtr relations) override;

    host::VariableDefPtr ComputeVarAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                         const std::string& name, host::VariableDefPtr& obj) override;
    host::VariableDefPtr ComputeVarType(host::KernelPtr kernel, host::ComponentModelPtr model,
                                        const std::string& name, host::VariableDefPtr& obj) override;
    // Applies the validity procedure to obj and then returns the flag read back from it, so this
    // is more than a plain query of obj.
    bool ComputeVarValidity(host::KernelPtr kernel, host::ComponentModelPtr model, const std::string& name,
                            host::VariableDefPtr& obj) override;
    host::CommandDefPtr ComputeCmdAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                        const std::string& name, host::CommandDefPtr& obj) override;
    host::MenuDefPtr ComputeMenuAttrs(host::KernelPtr kernel, host::ComponentModelPtr model, const std::string& name,
                                      host::MenuDefPtr& obj) override;
    host::ObjectPtr ComputeEditDisplayAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                            const std::string& name, host::ObjectPtr& obj) override;
    host::MethodDefPtr ComputeMethodAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                          const std::string& name, host::MethodDefPtr& obj) override;
    bool ComputeMethodValidity(host::KernelPtr kernel, host::ComponentModelPtr model, const std::string& name,
                               host::MethodDefPtr& obj) override;
    // Refresh and unit relations have separate definition types, hence two entries; the name of a
    // unit relation belongs to ComputeUnitSpecifier.
    host::RelationDefPtr ComputeRefreshSpecifier(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                 const std::string& name, host::RelationDefPtr& obj) override;
    host::UnitRelationDefPtr ComputeUnitSpecifier(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                  const std::string& name, host::UnitRelationDefPtr& obj) override;
    host::ObjectPtr ComputeWriteAsOneSpecifier(host::KernelPtr kernel, host::ComponentModelPtr model,
                                               const std::string& name, host::ObjectPtr& obj) override;
    host::ArrayDefPtr ComputeArrayAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                        const std::string& name, host::ArrayDefPtr& obj) override;
    host::CollectionDefPtr ComputeCollectionAttrs(host::KernelPtr kernel, host::ComponentModelPtr model,
                                                  const std::string& name, host::CollectionDefPtr& obj) override;
    void ExecuteMethodBody(host::KernelPtr kernel, host::ComponentModelPtr model, const std::string& name,
                           host::ObjectPtr& obj, bool& in_abort) override;
    host::AutomationCollectionPtr GetCompilerAttrs() override;

private:
    // Makes the definitions and item ids for the Init entries and is passed, dereferenced, into
    // the Host that a Compute call builds for its procedure.
    host::FactoryPtr factory_;
};

}  // namespace zorqlt
