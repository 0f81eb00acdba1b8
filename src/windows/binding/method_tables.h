// The operations of every contract class, as they cross COM: one line per
// operation, V(Name, parameter types...) for one without a result and
// R(Name, result type, parameter types...) for one with. The COM method of
// the same name takes the automation form of each parameter (a reference
// parameter becomes [in, out]) and the result as its [out, retval].
// The compiler holds these lists to both sides: an operation missing here
// leaves a wrapper abstract, a wrong type fails to override.
#pragma once

#include <string>

#include "host/contract.h"

// A const std::string& counts as a plain input, because only a reference to a non-const type
// travels as [in, out]. Define therefore takes two input values in COM, and Name takes nothing but
// its result pointer.
#define ZOR_METHODS_ItemId(V, R)                \
    V(Define, const std::string&, int32_t)      \
    R(Name, std::string)                        \
    R(Kind, int32_t)

// Each operation has a result and no parameters, so the part of R after the result type is empty
// and an expansion has to cope with that.
#define ZOR_METHODS_Item(V, R)                  \
    R(ItemId, host::ItemIdPtr)                  \
    R(AsVariable, host::VariableDefPtr)         \
    R(AsMethod, host::MethodDefPtr)             \
    R(AsArray, host::ArrayDefPtr)               \
    R(AsCollection, host::CollectionDefPtr)

// In an R line the first type is the result: Item takes an ItemIdPtr and returns an ItemPtr.
// Reading the types as one parameter list would give it two inputs.
#define ZOR_METHODS_ItemCollection(V, R)        \
    V(Add, host::ItemPtr)                       \
    R(Item, host::ItemPtr, host::ItemIdPtr)

// Item takes an int32_t here but an ItemIdPtr in ItemCollection. The tables are separate, so one
// operation name can have a different signature in each class.
#define ZOR_METHODS_ItemIdList(V, R)                  \
    V(Add, host::ItemIdPtr, int32_t, int32_t)         \
    R(Count, int32_t)                                 \
    R(Item, host::ItemIdPtr, int32_t)

// The last two look up inside a definition that the caller passes in. ElementAt takes its index as
// a Variant and MemberNamed a string, both const references and so inputs only.
#define ZOR_METHODS_Kernel(V, R)                                                  \
    R(GetVariable, host::VariableDefPtr, host::ItemIdPtr)                         \
    R(GetArray, host::ArrayDefPtr, host::ItemIdPtr)                               \
    R(GetCollection, host::CollectionDefPtr, host::ItemIdPtr)                     \
    R(GetMethod, host::MethodDefPtr, host::ItemIdPtr)                             \
    R(ElementAt, host::ItemPtr, host::ArrayDefPtr, const host::Variant&)          \
    R(MemberNamed, host::ItemPtr, host::CollectionDefPtr, const std::string&)

// Of the two ObjectPtr types in GetMethodContext, the first is the result and the second a
// parameter.
#define ZOR_METHODS_ComponentModel(V, R)        \
    R(Items, host::ItemCollectionPtr)           \
    R(DiagnosticLog, host::DiagnosticLogPtr)    \
    R(GetMethodContext, host::ObjectPtr, host::ObjectPtr, const std::string&)

// Without an operation that returns something, R goes unused, but it stays in the parameter list
// so that every table can be expanded in the same way.
#define ZOR_METHODS_DiagnosticLog(V, R) V(Write, const std::string&)

// There is no setter for the class set, so its flags are reached through the object that ClassSet
// returns and the SetFlag of that object. TypeDef, by contrast, can be both fetched and replaced.
// SetWriteTimeout is int16_t, so its range ends at 32767.
#define ZOR_METHODS_VariableDef(V, R)           \
    R(ClassSet, host::ClassSetPtr)              \
    V(SetConstantUnit, const std::string&)      \
    V(SetHelp, const std::string&)              \
    V(SetLabel, const std::string&)             \
    V(SetPreEditActions, host::ItemIdListPtr)   \
    V(SetPostReadActions, host::ItemIdListPtr)  \
    V(SetWriteTimeout, int16_t)                 \
    R(TypeDef, host::TypeDefPtr)                \
    V(SetTypeDef, host::TypeDefPtr)             \
    R(Validity, bool)                           \
    V(SetValidity, bool)                        \
    V(SetHandling, int32_t, bool)               \
    V(SetItemId, host::ItemIdPtr)               \
    R(AsItem, host::ItemPtr)                    \
    R(Value, host::Variant)

// Widths are mixed on purpose of the contract: sizes and range indexes are int16_t, enum and bit
// values int32_t. In SetMinValue and SetMaxValue the int16_t comes first and the limit follows as
// a Variant, so one operation serves limits of different types.
#define ZOR_METHODS_TypeDef(V, R)                         \
    V(SetType, int32_t)                                   \
    V(SetSize, int16_t)                                   \
    V(SetRangeIndex, int16_t)                             \
    V(SetMinValue, int16_t, const host::Variant&)         \
    V(SetMaxValue, int16_t, const host::Variant&)         \
    V(SetScalingFactor, const host::Variant&)             \
    V(SetDisplayFormat, const std::string&)               \
    V(SetEditFormat, const std::string&)                  \
    V(SetHighestEnumValue, int32_t)                       \
    V(SetHighestBitValue, int32_t)                        \
    R(GetEnumValue, host::EnumValuePtr, int32_t)          \
    V(AddEnumValue, int32_t, host::EnumValuePtr)          \
    V(AddBitEnumValue, int32_t, host::BitEnumValuePtr)    \
    R(IndexedArray, host::ArrayDefPtr)                    \
    V(SetIndexedArray, host::ArrayDefPtr)                 \
    R(IndexValues, host::IndexValueListPtr)               \
    V(SetIndexValues, host::IndexValueListPtr)

// Description has a getter and a setter, while the value and the help text can only be set through
// this interface.
#define ZOR_METHODS_EnumValue(V, R)             \
    V(SetValue, int32_t)                        \
    R(Description, std::string)                 \
    V(SetDescription, const std::string&)       \
    V(SetHelp, const std::string&)

#define ZOR_METHODS_ClassSet(V, R) V(SetFlag, int32_t, bool)

// Status classes form a chain over several tables: StatusClasses returns a StatusClassSet, whose
// OutputClasses returns an OutputClassList, whose Add takes an OutputClass. The setters at the
// first two steps replace the whole object below them.
#define ZOR_METHODS_BitEnumValue(V, R)                \
    V(SetValue, int32_t)                              \
    V(SetDescription, const std::string&)             \
    V(SetHelp, const std::string&)                    \
    V(SetClassSet, host::ClassSetPtr)                 \
    R(StatusClasses, host::StatusClassSetPtr)         \
    V(SetStatusClasses, host::StatusClassSetPtr)      \
    V(SetActionMethod, host::ItemIdPtr)

#define ZOR_METHODS_StatusClassSet(V, R)                \
    R(OutputClasses, host::OutputClassListPtr)          \
    V(SetOutputClasses, host::OutputClassListPtr)       \
    V(SetFlag, int32_t, bool)

#define ZOR_METHODS_OutputClassList(V, R) V(Add, host::OutputClassPtr)

#define ZOR_METHODS_OutputClass(V, R)           \
    V(SetFlag, int32_t, bool)                   \
    V(SetKind, int32_t)

#define ZOR_METHODS_IndexValueList(V, R) V(Add, const host::Variant&)

// Response codes can be replaced as a whole list, but transactions have no setter: they are added
// one at a time through the TransactionList that Transactions returns.
#define ZOR_METHODS_CommandDef(V, R)                    \
    V(SetNumber, int32_t)                               \
    R(Transactions, host::TransactionListPtr)           \
    R(ResponseCodes, host::ResponseCodeListPtr)         \
    V(SetResponseCodes, host::ResponseCodeListPtr)      \
    V(SetItemId, host::ItemIdPtr)                       \
    V(SetOperation, int32_t)                            \
    R(AsItem, host::ItemPtr)

// Request and Reply have the same types, so the compiler can't tell if the two are mixed up inside
// a wrapper; only the operation name keeps them apart.
#define ZOR_METHODS_Transaction(V, R)           \
    V(SetNumber, int32_t)                       \
    R(Request, host::DataItemListPtr)           \
    V(SetRequest, host::DataItemListPtr)        \
    R(Reply, host::DataItemListPtr)             \
    V(SetReply, host::DataItemListPtr)

#define ZOR_METHODS_TransactionList(V, R) V(Add, host::TransactionPtr)

// SetConstant takes a value and SetReference an item id, so an entry can be filled from either
// kind of source. SetKind is a separate call, and nothing in these signatures ties it to the
// setter used.
#define ZOR_METHODS_DataItem(V, R)              \
    V(SetMask, int32_t)                         \
    V(SetIndexFlag, bool)                       \
    V(SetInfoFlag, bool)                        \
    V(SetKind, int32_t)                         \
    V(SetConstant, const host::Variant&)        \
    V(SetReference, host::ItemIdPtr)

// Add has the same shape here as in MenuItemList and ArrayElementList: the object, an int32_t and
// a bool. The last two convert to each other silently, so a caller that swaps them still compiles.
#define ZOR_METHODS_DataItemList(V, R) V(Add, host::DataItemPtr, int32_t, bool)

#define ZOR_METHODS_ResponseCode(V, R)          \
    V(SetCode, int32_t)                         \
    V(SetDescription, const std::string&)       \
    V(SetHelp, const std::string&)              \
    V(SetType, int32_t)

#define ZOR_METHODS_ResponseCodeList(V, R) V(Add, host::ResponseCodePtr)

#define ZOR_METHODS_MenuDef(V, R)               \
    R(Items, host::MenuItemListPtr)             \
    V(SetItems, host::MenuItemListPtr)          \
    V(SetLabel, const std::string&)             \
    V(SetItemId, host::ItemIdPtr)               \
    R(AsItem, host::ItemPtr)

#define ZOR_METHODS_MenuItem(V, R)              \
    V(SetItem, host::ItemIdPtr)                 \
    V(SetQualifier, int32_t, bool)

#define ZOR_METHODS_MenuItemList(V, R) V(Add, host::MenuItemPtr, int32_t, bool)

// As with VariableDef, the class set is only fetched, and flags are then set on the returned
// object. IsValid has no setter in this table.
#define ZOR_METHODS_MethodDef(V, R)             \
    R(ClassSet, host::MethodClassSetPtr)        \
    R(IsValid, bool)                            \
    V(SetHelp, const std::string&)              \
    V(SetLabel, const std::string&)             \
    V(SetItemId, host::ItemIdPtr)               \
    R(AsItem, host::ItemPtr)

#define ZOR_METHODS_MethodClassSet(V, R) V(SetFlag, int32_t, bool)

// Both lists share one type, RelationItemListPtr, and the lists hold plain item ids. The type
// system therefore won't notice a refresh list handed over as a watch list.
#define ZOR_METHODS_RelationDef(V, R)                 \
    R(RefreshItems, host::RelationItemListPtr)        \
    V(SetRefreshItems, host::RelationItemListPtr)     \
    R(WatchItems, host::RelationItemListPtr)          \
    V(SetWatchItems, host::RelationItemListPtr)       \
    V(SetItemId, host::ItemIdPtr)                     \
    R(AsItem, host::ItemPtr)

// The dependent items are a list that can be fetched and replaced, while the unit is a single item
// id that can only be set.
#define ZOR_METHODS_UnitRelationDef(V, R)               \
    R(DependentItems, host::RelationItemListPtr)        \
    V(SetDependentItems, host::RelationItemListPtr)     \
    V(SetUnitItem, host::ItemIdPtr)                     \
    V(SetItemId, host::ItemIdPtr)                       \
    R(AsItem, host::ItemPtr)

#define ZOR_METHODS_RelationItemList(V, R) V(Add, host::ItemIdPtr)

#define ZOR_METHODS_ArrayDef(V, R)                  \
    R(Elements, host::ArrayElementListPtr)          \
    V(SetElements, host::ArrayElementListPtr)       \
    V(SetItemId, host::ItemIdPtr)                   \
    R(AsItem, host::ItemPtr)

// The element's own index is int16_t, whereas ArrayElementList counts and fetches with int32_t.
// Keep the two widths apart when changing either table.
#define ZOR_METHODS_ArrayElement(V, R)          \
    R(Index, int16_t)                           \
    V(SetIndex, int16_t)                        \
    V(SetDescription, const std::string&)       \
    V(SetHelp, const std::string&)              \
    V(SetItem, host::ItemIdPtr)

#define ZOR_METHODS_ArrayElementList(V, R)                  \
    V(Add, host::ArrayElementPtr, int32_t, bool)            \
    R(Count, int32_t)                                       \
    R(Item, host::ArrayElementPtr, int32_t)

#define ZOR_METHODS_CollectionDef(V, R)                 \
    R(Members, host::CollectionMemberListPtr)           \
    V(SetMembers, host::CollectionMemberListPtr)        \
    V(SetLabel, const std::string&)                     \
    V(SetItemId, host::ItemIdPtr)                       \
    R(AsItem, host::ItemPtr)

#define ZOR_METHODS_CollectionMember(V, R)      \
    V(SetName, const std::string&)              \
    V(SetDescription, const std::string&)       \
    V(SetHelp, const std::string&)              \
    V(SetItem, host::ItemIdPtr)

#define ZOR_METHODS_CollectionMemberList(V, R) V(Add, host::CollectionMemberPtr)

// The byte's position comes first in SetByte and its value second. In GetByte the leading uint8_t
// is the result and the int32_t the position, so the two lines list their types in opposite order.
#define ZOR_METHODS_ByteBuffer(V, R)            \
    V(SetSize, int32_t)                         \
    R(GetText, std::string)                     \
    V(SetText, const std::string&)              \
    R(GetByte, uint8_t, int32_t)                \
    V(SetByte, int32_t, uint8_t)

// The table is empty but has to exist: each contract class in ZOR_CONTRACT_INTERFACES has a table
// named after it, and code that builds the table name from the class name would otherwise stop at
// this one. It expands to nothing.
#define ZOR_METHODS_MethodContextAux(V, R)

// Several operations give back values through non-const references instead of a result, such as
// bool& in AssignInt or std::string& in GetStatusCodeString. These are [in, out]: ServerArg reads
// the incoming value before the call, so the caller must initialise it, and writes the new one
// only after the call returned without throwing. A NULL pointer there fails with E_POINTER.
// ProcessAbort and RemoveAllAbortMethods pass V a name alone, so V must accept an empty type list.
#define ZOR_METHODS_MethodContext(V, R)                                                         \
    R(IsAborted, bool)                                                                          \
    R(AbortMethods, host::ItemIdListPtr)                                                        \
    V(SetResponseCodeAction, int32_t, int32_t)                                                  \
    V(SetDeviceStatusAction, int32_t, int32_t)                                                  \
    V(SetCommErrorAction, int32_t)                                                              \
    V(SetNoDeviceAction, int32_t)                                                               \
    V(SetXmtrResponseCodeAction, int32_t, int32_t)                                              \
    V(SetXmtrDeviceStatusAction, int32_t, int32_t)                                              \
    V(SetXmtrCommErrorAction, int32_t)                                                          \
    V(SetXmtrNoDeviceAction, int32_t)                                                           \
    R(Acknowledge, int32_t, const std::string&, const host::Variant&)                           \
    V(AddAbortMethod, const std::string&, bool&)                                                \
    V(AssignInt, const std::string&, int16_t, bool&)                                            \
    R(Delay, int32_t, int32_t, const std::string&, const host::Variant&)                        \
    R(DisplayCommStatus, int32_t, int32_t)                                                      \
    R(DisplayResponseStatus, int32_t, int32_t, int32_t)                                         \
    R(DisplayXmtrStatus, int32_t, const std::string&, int32_t)                                  \
    V(AssignFloat, const std::string&, float, bool&)                                            \
    R(GetFloatValue, double, const std::string&)                                                \
    R(EditDeviceValue, int32_t, const std::string&, const host::Variant&, const std::string&)   \
    R(GetMoreStatus, int32_t, host::ByteBufferPtr, host::ByteBufferPtr)                         \
    V(GetStatusCodeString, const std::string&, int32_t, std::string&)                           \
    V(AssignLong, const std::string&, int32_t, bool&)                                           \
    R(GetEditValue, int16_t)                                                                    \
    V(GetIntValue, const std::string&, int16_t&)                                                \
    V(SetEditValue, int16_t)                                                                    \
    V(ProcessAbort)                                                                             \
    V(RemoveAllAbortMethods)                                                                    \
    R(SelectFromList, int32_t, const std::string&, const host::Variant&, const std::string&)    \
    R(Send, int32_t, int32_t, host::ByteBufferPtr)                                              \
    V(SetRetryCount, int32_t)                                                                   \
    V(GetVariableId, const std::string&, int32_t&)                                              \
    V(SetLocals, host::AutomationCollectionPtr)

// Lookup by position and by key have separate names, Item and ItemByKey, because the operations
// are matched by name and an overloaded name would leave the method pointer ambiguous.
#define ZOR_METHODS_AutomationCollection(V, R)          \
    V(Add, const host::Variant&, const std::string&)    \
    R(Count, int32_t)                                   \
    R(Item, host::Variant, int32_t)                     \
    R(ItemByKey, host::Variant, const std::string&)

// GetExtMenuDescription hands back three values by reference. On success, Serve converts each new
// value, frees the one that came in and stores the new one; if the operation throws, none of the
// three is touched. The other operations return a single result.
#define ZOR_METHODS_IKernelInformation(V, R)                                \
    R(DeviceDescription, std::string)                                       \
    R(DeviceName, std::string)                                              \
    R(ManufacturerName, std::string)                                        \
    R(GetLocalVersion, std::string)                                         \
    R(ServerName, std::string)                                              \
    R(ServerPath, std::string)                                              \
    R(ExternalHelpFile, std::string)                                        \
    R(DeviceIcon, host::PicturePtr)                                         \
    R(ManufacturerIcon, host::PicturePtr)                                   \
    R(StdMenuEntry, std::string, int32_t)                                   \
    R(ExtMenuEntry, std::string, int32_t)                                   \
    V(GetExtMenuDescription, int32_t, int32_t&, std::string&, std::string&)

// Stands for three parameters although it is written as one. In V(InitVariables, ZOR_INIT_PARAMS)
// the preprocessor splits the arguments before it expands this name, so V has to take its types as
// a variadic part; a V with three fixed type parameters would be given one.
#define ZOR_INIT_PARAMS host::ComponentModelPtr, host::ItemIdListPtr, host::ItemIdListPtr
// Writes the common shape of the compute operations, in which a definition goes in by reference
// and another comes back as the result. ComputeVarType with VariableDef becomes R(ComputeVarType,
// host::VariableDefPtr, host::KernelPtr, host::ComponentModelPtr, const std::string&,
// host::VariableDefPtr&). R must be handed in as an argument, because this macro would otherwise
// emit a literal R in place of the one given to the table. Def is pasted to Ptr, so it has to be
// the bare class name without host::.
#define ZOR_COMPUTE(R, Name, Def) \
    R(Name, host::Def##Ptr, host::KernelPtr, host::ComponentModelPtr, const std::string&, host::Def##Ptr&)

// Serve checks object arguments for this class before calling it, so a NULL kernel or component
// model ends in E_POINTER. Plain ObjectPtr arguments are exempt and may be null, which covers the
// reference parameter of ExecuteMethodBody and of the two compute operations that use Object. The
// two validity operations are written out because they return bool, which ZOR_COMPUTE can't
// express: it uses one type for both the result and the reference parameter. Results and reference
// parameters are separate channels, and the reference parameters are written back first.
#define ZOR_METHODS_IDDDataModel(V, R)                                                                    \
    V(InitVariables, ZOR_INIT_PARAMS)                                                                     \
    V(InitCommands, ZOR_INIT_PARAMS)                                                                      \
    V(InitMenus, ZOR_INIT_PARAMS)                                                                         \
    V(InitEditDisplays, ZOR_INIT_PARAMS)                                                                  \
    V(InitMethods, ZOR_INIT_PARAMS)                                                                       \
    V(InitRelations, ZOR_INIT_PARAMS)                                                                     \
    V(InitArrays, ZOR_INIT_PARAMS)                                                                        \
    V(InitCollections, ZOR_INIT_PARAMS)                                                                   \
    ZOR_COMPUTE(R, ComputeVarAttrs, VariableDef)                                                          \
    ZOR_COMPUTE(R, ComputeVarType, VariableDef)                                                           \
    R(ComputeVarValidity, bool, host::KernelPtr, host::ComponentModelPtr, const std::string&,             \
      host::VariableDefPtr&)                                                                              \
    ZOR_COMPUTE(R, ComputeCmdAttrs, CommandDef)                                                           \
    ZOR_COMPUTE(R, ComputeMenuAttrs, MenuDef)                                                             \
    ZOR_COMPUTE(R, ComputeEditDisplayAttrs, Object)                                                       \
    ZOR_COMPUTE(R, ComputeMethodAttrs, MethodDef)                                                         \
    R(ComputeMethodValidity, bool, host::KernelPtr, host::ComponentModelPtr, const std::string&,          \
      host::MethodDefPtr&)                                                                                \
    ZOR_COMPUTE(R, ComputeRefreshSpecifier, RelationDef)                                                  \
    ZOR_COMPUTE(R, ComputeUnitSpecifier, UnitRelationDef)                                                 \
    ZOR_COMPUTE(R, ComputeWriteAsOneSpecifier, Object)                                                    \
    ZOR_COMPUTE(R, ComputeArrayAttrs, ArrayDef)                                                           \
    ZOR_COMPUTE(R, ComputeCollectionAttrs, CollectionDef)                                                 \
    V(ExecuteMethodBody, host::KernelPtr, host::ComponentModelPtr, const std::string&, host::ObjectPtr&,  \
      bool&)                                                                                              \
    R(GetCompilerAttrs, host::AutomationCollectionPtr)
