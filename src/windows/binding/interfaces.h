// Which COM interface of the host type library stands for which contract
// class, and the classes a component creates by COM instantiation.
#pragma once

#include "binding/com_includes.h"
#include "host/contract.h"

namespace combind {

// X(contract class, COM interface). Order matters where an object answers
// several: a plain object is handed over as the first one it implements.
#define ZOR_CONTRACT_INTERFACES(X)                      \
    X(ItemId, IItemId)                                  \
    X(Item, IItem)                                      \
    X(ItemCollection, IItemCollection)                  \
    X(ItemIdList, IItemIdList)                          \
    X(Kernel, IKernel)                                  \
    X(ComponentModel, IComponentModel)                  \
    X(DiagnosticLog, IDiagnosticLog)                    \
    X(VariableDef, IVariableDef)                        \
    X(TypeDef, ITypeDef)                                \
    X(EnumValue, IEnumValue)                            \
    X(ClassSet, IClassSet)                              \
    X(BitEnumValue, IBitEnumValue)                      \
    X(StatusClassSet, IStatusClassSet)                  \
    X(OutputClassList, IOutputClassList)                \
    X(OutputClass, IOutputClass)                        \
    X(IndexValueList, IIndexValueList)                  \
    X(CommandDef, ICommandDef)                          \
    X(Transaction, ITransaction)                        \
    X(TransactionList, ITransactionList)                \
    X(DataItem, IDataItem)                              \
    X(DataItemList, IDataItemList)                      \
    X(ResponseCode, IResponseCode)                      \
    X(ResponseCodeList, IResponseCodeList)              \
    X(MenuDef, IMenuDef)                                \
    X(MenuItem, IMenuItem)                              \
    X(MenuItemList, IMenuItemList)                      \
    X(MethodDef, IMethodDef)                            \
    X(MethodClassSet, IMethodClassSet)                  \
    X(RelationDef, IRelationDef)                        \
    X(UnitRelationDef, IUnitRelationDef)                \
    X(RelationItemList, IRelationItemList)              \
    X(ArrayDef, IArrayDef)                              \
    X(ArrayElement, IArrayElement)                      \
    X(ArrayElementList, IArrayElementList)              \
    X(CollectionDef, ICollectionDef)                    \
    X(CollectionMember, ICollectionMember)              \
    X(CollectionMemberList, ICollectionMemberList)      \
    X(MethodContext, IMethodContext)                    \
    X(MethodContextAux, IMethodContextAux)              \
    X(ByteBuffer, IByteBuffer)                          \
    X(AutomationCollection, IAutomationCollection)      \
    X(IKernelInformation, IKernelInformation)           \
    X(IDDDataModel, IDDDataModel)

// The classes of the host library a component creates (Factory.NewX), each
// registered under CLSID_X.
#define ZOR_CREATABLE_CLASSES(X) \
    X(ItemId)                    \
    X(ItemIdList)                \
    X(VariableDef)               \
    X(TypeDef)                   \
    X(EnumValue)                 \
    X(BitEnumValue)              \
    X(StatusClassSet)            \
    X(OutputClassList)           \
    X(OutputClass)               \
    X(IndexValueList)            \
    X(CommandDef)                \
    X(Transaction)               \
    X(DataItem)                  \
    X(DataItemList)              \
    X(ResponseCode)              \
    X(ResponseCodeList)          \
    X(MenuDef)                   \
    X(MenuItem)                  \
    X(MenuItemList)              \
    X(MethodDef)                 \
    X(RelationDef)               \
    X(UnitRelationDef)           \
    X(RelationItemList)          \
    X(ArrayDef)                  \
    X(ArrayElement)              \
    X(ArrayElementList)          \
    X(CollectionDef)             \
    X(CollectionMember)          \
    X(CollectionMemberList)      \
    X(ByteBuffer)

// Com<host::X>::Interface is the COM interface of contract class X.
template <class Contract>
struct Com;

// Turns one row of the interface table into one specialisation of Com. The row X(Item, IItem)
// gives Com<host::Item> with Interface = ::IItem and kName = "IItem", the text coming from the #
// operator, so the name can't drift from the type. The leading :: matters for rows such as
// IKernelInformation, where the contract class and the COM interface share a name:
// host::IKernelInformation is the key and ::IKernelInformation the value. Serve passes kName to
// ReportFailure as the error source, and RequireObject puts it in the message about a NULL
// argument.
#define ZOR_COM_TRAIT(Contract, Interface_)                      \
    template <>                                                  \
    struct Com<host::Contract> {                                 \
        using Interface = ::Interface_;                          \
        static constexpr const char* kName = #Interface_;       \
    };
// Expands the whole table at namespace scope, where explicit specialisations are allowed, and
// ahead of the templates that use Com. The primary template is declared without a body, so a
// contract class that has no row stops the build at the first use of its Interface or kName
// instead of getting a default. A class listed twice stops it too, as a redefinition. The order of
// rows, which counts for handing over plain objects, makes no difference here. Only the helper
// macro is undefined afterwards; the table stays defined so that other code can expand it with an
// X of its own.
ZOR_CONTRACT_INTERFACES(ZOR_COM_TRAIT)
#undef ZOR_COM_TRAIT

}  // namespace combind
