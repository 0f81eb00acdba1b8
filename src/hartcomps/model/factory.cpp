/*
 * Makes the contract objects the component asks for. Each New operation first runs Creating, which
 * counts the call and may throw, then allocates the object in the session's memory, and last
 * passes it through Created for the trace. Variable, command and method definitions need helper
 * objects, so their New operations wrap Make functions that the host can also call without
 * counting or tracing.
 */
#include "hartcomps/model/factory.h"

#include "hartcomps/model/commands.h"
#include "hartcomps/model/groups.h"
#include "hartcomps/model/items.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/relations.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

void FactoryImpl::Fail(const char* interface_name, const char* operation) const {
    // No object exists yet at this point, so the line has the interface name without a number, as
    // in "new TypeDef".
    const std::string traced_call = std::string("new ") + interface_name;
    session_->Fail("Factory", operation, session_->Recording() ? &traced_call : nullptr);
}

// Returns the same object it was given; the name is only looked up while the session records.
template <class T>
std::shared_ptr<T> FactoryImpl::Created(std::shared_ptr<T> object) {
    if (session_->Recording()) [[unlikely]] {
        session_->AddLine("new " + session_->NameOf(std::static_pointer_cast<host::Object>(object)));
    }
    return object;
}

// SIMPLE_NEW(ItemId) defines NewItemId, which makes an ItemIdImpl and returns it as
// host::ItemIdPtr. It fits only classes that can be constructed from the session alone.
#define SIMPLE_NEW(Interface)                                                     \
    host::Interface##Ptr FactoryImpl::New##Interface() {                          \
        Creating(#Interface, "New" #Interface);                                                  \
        return Created(host::Interface##Ptr(MakeObject<Interface##Impl>(session_))); \
    }

SIMPLE_NEW(ItemId)
SIMPLE_NEW(ItemIdList)
SIMPLE_NEW(TypeDef)
SIMPLE_NEW(EnumValue)
SIMPLE_NEW(BitEnumValue)
SIMPLE_NEW(StatusClassSet)
SIMPLE_NEW(OutputClassList)
SIMPLE_NEW(OutputClass)
SIMPLE_NEW(IndexValueList)
SIMPLE_NEW(Transaction)
SIMPLE_NEW(DataItem)
SIMPLE_NEW(DataItemList)
SIMPLE_NEW(ResponseCode)
SIMPLE_NEW(ResponseCodeList)
SIMPLE_NEW(MenuDef)
SIMPLE_NEW(MenuItem)
SIMPLE_NEW(MenuItemList)
SIMPLE_NEW(RelationDef)
SIMPLE_NEW(UnitRelationDef)
SIMPLE_NEW(RelationItemList)
SIMPLE_NEW(ArrayDef)
SIMPLE_NEW(ArrayElement)
SIMPLE_NEW(ArrayElementList)
SIMPLE_NEW(CollectionDef)
SIMPLE_NEW(CollectionMember)
SIMPLE_NEW(CollectionMemberList)
SIMPLE_NEW(ByteBuffer)
#undef SIMPLE_NEW

host::VariableDefPtr FactoryImpl::NewVariableDef() {
    Creating("VariableDef", "NewVariableDef");
    return Created(MakeVariableDef());
}

host::CommandDefPtr FactoryImpl::NewCommandDef() {
    Creating("CommandDef", "NewCommandDef");
    return Created(MakeCommandDef());
}

host::MethodDefPtr FactoryImpl::NewMethodDef() {
    Creating("MethodDef", "NewMethodDef");
    return Created(MakeMethodDef());
}

// Each variable gets a type and a class set of its own, while the value store is shared by all
// variables of this factory. The helpers are made directly, not through NewTypeDef, so they add no
// calls to the count.
std::shared_ptr<host::VariableDef> FactoryImpl::MakeVariableDef() const {
    return MakeObject<VariableDefImpl>(session_, MakeObject<TypeDefImpl>(session_), MakeObject<ClassSetImpl>(session_),
                                       values_);
}

// The transaction list is there from the start: HostModel::Recompute clears it without a null
// check.
std::shared_ptr<host::CommandDef> FactoryImpl::MakeCommandDef() const {
    return MakeObject<CommandDefImpl>(session_, MakeObject<TransactionListImpl>(session_));
}

std::shared_ptr<host::MethodDef> FactoryImpl::MakeMethodDef() const {
    return MakeObject<MethodDefImpl>(session_, MakeObject<MethodClassSetImpl>(session_));
}

}  // namespace hartcomps
