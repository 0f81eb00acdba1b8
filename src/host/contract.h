// The host object model and method runtime exactly as the component sees them:
// one abstract class per host interface, members named as the operations.
// Each class maps onto one COM interface of the host type library; shared_ptr
// is the interface pointer, an empty pointer is Nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "variant.h"

namespace host {

// Base of every host and component object (IUnknown/IDispatch).
class Object {
public:
    // Deleting through a base pointer needs the virtual destructor, and it makes dynamic_cast from
    // an ObjectPtr possible. Inheritance from Object is not virtual: a class that implements two
    // interfaces has two Object bases and must name one of them when it converts to ObjectPtr.
    virtual ~Object() = default;
};

// Declares a class and its pointer alias in one step; HOST_INTERFACE(ItemId) yields class ItemId
// and ItemIdPtr.
#define HOST_INTERFACE(Name) \
    class Name;              \
    using Name##Ptr = std::shared_ptr<Name>

// All names are declared ahead because the interfaces refer to each other in circles: Item returns
// a VariableDefPtr, and VariableDef returns an ItemPtr.
HOST_INTERFACE(ItemId);
HOST_INTERFACE(Item);
HOST_INTERFACE(ItemCollection);
HOST_INTERFACE(ItemIdList);
HOST_INTERFACE(Kernel);
HOST_INTERFACE(ComponentModel);
HOST_INTERFACE(DiagnosticLog);
HOST_INTERFACE(VariableDef);
HOST_INTERFACE(TypeDef);
HOST_INTERFACE(EnumValue);
HOST_INTERFACE(ClassSet);
HOST_INTERFACE(BitEnumValue);
HOST_INTERFACE(StatusClassSet);
HOST_INTERFACE(OutputClassList);
HOST_INTERFACE(OutputClass);
HOST_INTERFACE(IndexValueList);
HOST_INTERFACE(CommandDef);
HOST_INTERFACE(Transaction);
HOST_INTERFACE(TransactionList);
HOST_INTERFACE(DataItem);
HOST_INTERFACE(DataItemList);
HOST_INTERFACE(ResponseCode);
HOST_INTERFACE(ResponseCodeList);
HOST_INTERFACE(MenuDef);
HOST_INTERFACE(MenuItem);
HOST_INTERFACE(MenuItemList);
HOST_INTERFACE(MethodDef);
HOST_INTERFACE(MethodClassSet);
HOST_INTERFACE(RelationDef);
HOST_INTERFACE(UnitRelationDef);
HOST_INTERFACE(RelationItemList);
HOST_INTERFACE(ArrayDef);
HOST_INTERFACE(ArrayElement);
HOST_INTERFACE(ArrayElementList);
HOST_INTERFACE(CollectionDef);
HOST_INTERFACE(CollectionMember);
HOST_INTERFACE(CollectionMemberList);
HOST_INTERFACE(MethodContext);
HOST_INTERFACE(MethodContextAux);
HOST_INTERFACE(ByteBuffer);
HOST_INTERFACE(Picture);
HOST_INTERFACE(AutomationCollection);
HOST_INTERFACE(Factory);
HOST_INTERFACE(IKernelInformation);
HOST_INTERFACE(IDDDataModel);
#undef HOST_INTERFACE
using ObjectPtr = std::shared_ptr<Object>;

// Item kinds carried by every ItemId.
enum ItemKind : int32_t {
    // The values are written out because kinds travel as plain int32_t through ItemId::Define and
    // Kind. The numbering skips 7, so KIND_ARRAY is 8, not 7; letting the compiler count would
    // shift the last two.
    KIND_VARIABLE = 0,
    KIND_COMMAND = 1,
    KIND_MENU = 2,
    KIND_EDIT_DISPLAY = 3,
    KIND_METHOD = 4,
    KIND_REFRESH_RELATION = 5,
    KIND_UNIT_RELATION = 6,
    KIND_ARRAY = 8,
    KIND_COLLECTION = 9,
};

// Type codes of variables (TypeDef.SetType).
enum class TypeCode : int32_t {
    // WireWidth casts the stored number to this enum. A number without a name here, such as 1 or
    // 9, reaches its default branch and has no known width.
    Float = 0,
    UnsignedInteger = 3,
    Enumerated = 4,
    BitEnumerated = 5,
    Index = 6,
    Ascii = 7,
    // The declared size counts characters, and the wire takes three quarters of it in bytes.
    PackedAscii = 8,
    Date = 11,
};

// ---- Items and the model -------------------------------------------------

class ItemId : public Object {
public:
    // Name and kind are set together because lookups use both: VariableType finds no type for a
    // name whose kind is not KIND_VARIABLE.
    virtual void Define(const std::string& name, int32_t kind) = 0;
    virtual std::string Name() = 0;
    virtual int32_t Kind() = 0;
};

// Generic view of a definition; the As* operations give the definition behind it.
class Item : public Object {
public:
    // Inside this class the method name ItemId hides the class ItemId; the Ptr alias stays
    // visible, which is why signatures use it.
    virtual ItemIdPtr ItemId() = 0;
    // Variables, methods, arrays and collections can be reached from an Item. Commands, menus and
    // relations have AsItem on their side but no way back here.
    virtual VariableDefPtr AsVariable() = 0;
    virtual MethodDefPtr AsMethod() = 0;
    virtual ArrayDefPtr AsArray() = 0;
    virtual CollectionDefPtr AsCollection() = 0;
};

// Finds items by id and offers neither a count nor positions, so it cannot be walked; ItemIdList
// is the one to walk.
class ItemCollection : public Object {
public:
    virtual void Add(ItemPtr item) = 0;
    virtual ItemPtr Item(ItemIdPtr id) = 0;
};

// Ordered list of item ids: CommandList, RelationList, action lists, abort list.
class ItemIdList : public Object {
public:
    // Positions count from 1 as in Item, which leaves 0 free to mean the end of the list.
    virtual void Add(ItemIdPtr id, int32_t position, int32_t flag) = 0;  // position 0 appends
    // A full walk runs from 1 up to and including Count().
    virtual int32_t Count() = 0;
    virtual ItemIdPtr Item(int32_t index) = 0;  // 1-based
};

class Kernel : public Object {
public:
    virtual VariableDefPtr GetVariable(ItemIdPtr id) = 0;
    virtual ArrayDefPtr GetArray(ItemIdPtr id) = 0;
    virtual CollectionDefPtr GetCollection(ItemIdPtr id) = 0;
    virtual MethodDefPtr GetMethod(ItemIdPtr id) = 0;
    // The index is the number an element carries, not its place in the list. The result has to be
    // tested before an As* call, since an index without an element gives Nothing.
    virtual ItemPtr ElementAt(ArrayDefPtr array, const Variant& index) = 0;           // or Nothing
    virtual ItemPtr MemberNamed(CollectionDefPtr collection, const std::string& name) = 0;  // or Nothing
};

// Passed to the component with each Init, Compute and Execute call of IDDDataModel; a method body
// gets its runtime from here.
class ComponentModel : public Object {
public:
    virtual ItemCollectionPtr Items() = 0;
    virtual DiagnosticLogPtr DiagnosticLog() = 0;
    // The method runtime of one run; answers MethodContext and MethodContextAux.
    virtual ObjectPtr GetMethodContext(ObjectPtr obj, const std::string& method) = 0;
};

class DiagnosticLog : public Object {
public:
    virtual void Write(const std::string& text) = 0;
};

// ---- Variables -------------------------------------------------------------

class VariableDef : public Object {
public:
    // There is no setter for the class set: flags are set on the object this returns. MethodDef
    // works the same way.
    virtual ClassSetPtr ClassSet() = 0;
    virtual void SetConstantUnit(const std::string& text) = 0;
    virtual void SetHelp(const std::string& text) = 0;
    virtual void SetLabel(const std::string& text) = 0;
    // The lists hold method ids, not definitions, so a variable can name a method without having
    // its MethodDef.
    virtual void SetPreEditActions(ItemIdListPtr methods) = 0;
    virtual void SetPostReadActions(ItemIdListPtr methods) = 0;
    virtual void SetWriteTimeout(int16_t value) = 0;
    virtual TypeDefPtr TypeDef() = 0;
    // The type is an object of its own, filled by ComputeVarType apart from the other attributes.
    // While a variable has none, the wire layout cannot give its width, nor the offsets of the
    // fields behind it.
    virtual void SetTypeDef(TypeDefPtr type) = 0;
    virtual bool Validity() = 0;
    virtual void SetValidity(bool valid) = 0;
    // Each direction is a flag of its own, so a variable that is both read and written takes two
    // calls, one with index 0 and one with index 1.
    virtual void SetHandling(int32_t index, bool value) = 0;  // 0 write, 1 read
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual ItemPtr AsItem() = 0;
    // The definition offers no setter for the value; method bodies assign through MethodContext.
    virtual Variant Value() = 0;
};

class TypeDef : public Object {
public:
    virtual void SetType(int32_t code) = 0;
    // What the size means depends on the type code: size 8 takes 8 bytes as Ascii but 6 as
    // PackedAscii. For Float and Date the wire width is fixed at 4 and 3 bytes, and the size plays
    // no part in it.
    virtual void SetSize(int16_t size) = 0;
    virtual void SetRangeIndex(int16_t options) = 0;
    // The lower and upper limit of one range belong together through the same `range` number.
    // Limits are Variants because their type follows that of the variable.
    virtual void SetMinValue(int16_t range, const Variant& value) = 0;
    virtual void SetMaxValue(int16_t range, const Variant& value) = 0;
    virtual void SetScalingFactor(const Variant& factor) = 0;
    virtual void SetDisplayFormat(const std::string& format) = 0;
    virtual void SetEditFormat(const std::string& format) = 0;
    virtual void SetHighestEnumValue(int32_t value) = 0;
    virtual void SetHighestBitValue(int32_t value) = 0;
    virtual EnumValuePtr GetEnumValue(int32_t value) = 0;
    // The number is given twice, here as the key for GetEnumValue and in the entry through
    // SetValue; both should be the same, or a lookup finds an entry that carries another number.
    virtual void AddEnumValue(int32_t value, EnumValuePtr entry) = 0;
    virtual void AddBitEnumValue(int32_t bit, BitEnumValuePtr entry) = 0;
    virtual ArrayDefPtr IndexedArray() = 0;
    virtual void SetIndexedArray(ArrayDefPtr array) = 0;
    virtual IndexValueListPtr IndexValues() = 0;
    virtual void SetIndexValues(IndexValueListPtr list) = 0;
};

class EnumValue : public Object {
public:
    virtual void SetValue(int32_t value) = 0;
    // The description of an enumeration entry can be read back; a BitEnumValue has setters for its
    // texts and no reader.
    virtual std::string Description() = 0;
    virtual void SetDescription(const std::string& text) = 0;
    virtual void SetHelp(const std::string& text) = 0;
};

class ClassSet : public Object {
public:
    // Flags are numbered and independent, so an object can belong to several classes; it takes one
    // call for each.
    virtual void SetFlag(int32_t index, bool value) = 0;
};

class BitEnumValue : public Object {
public:
    virtual void SetValue(int32_t bit) = 0;
    virtual void SetDescription(const std::string& text) = 0;
    virtual void SetHelp(const std::string& text) = 0;
    virtual void SetClassSet(ClassSetPtr classes) = 0;
    virtual StatusClassSetPtr StatusClasses() = 0;
    virtual void SetStatusClasses(StatusClassSetPtr classes) = 0;
    virtual void SetActionMethod(ItemIdPtr method) = 0;
};

// The middle of a chain: a BitEnumValue holds a StatusClassSet, which holds an OutputClassList of
// OutputClass entries, each with its own flags and kind.
class StatusClassSet : public Object {
public:
    virtual OutputClassListPtr OutputClasses() = 0;
    virtual void SetOutputClasses(OutputClassListPtr list) = 0;
    virtual void SetFlag(int32_t index, bool value) = 0;
};

class OutputClassList : public Object {
public:
    virtual void Add(OutputClassPtr entry) = 0;
};

class OutputClass : public Object {
public:
    virtual void SetFlag(int32_t index, bool value) = 0;
    virtual void SetKind(int32_t kind) = 0;
};

class IndexValueList : public Object {
public:
    virtual void Add(const Variant& index) = 0;
};

// ---- Commands --------------------------------------------------------------

class CommandDef : public Object {
public:
    // WireDevice accepts numbers from 0 to 255, since the number travels as one byte of the frame.
    virtual void SetNumber(int32_t number) = 0;
    // There is no setter for the list, and Factory creates none: transactions are added to the
    // list returned here. WireDevice sends with the first layout computed from it, so the order of
    // the transactions matters.
    virtual TransactionListPtr Transactions() = 0;
    virtual ResponseCodeListPtr ResponseCodes() = 0;
    virtual void SetResponseCodes(ResponseCodeListPtr list) = 0;
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual void SetOperation(int32_t operation) = 0;  // 0 read, 1 write, 2 command
    virtual ItemPtr AsItem() = 0;
};

class Transaction : public Object {
public:
    virtual void SetNumber(int32_t number) = 0;
    virtual DataItemListPtr Request() = 0;
    virtual void SetRequest(DataItemListPtr list) = 0;
    // The reply starts with the response code and the device status, because reply offsets count
    // from the response-code byte. With an error response WireDevice decodes just the fields
    // within those two bytes.
    virtual DataItemListPtr Reply() = 0;
    virtual void SetReply(DataItemListPtr list) = 0;
};

class TransactionList : public Object {
public:
    virtual void Add(TransactionPtr transaction) = 0;
};

class DataItem : public Object {
public:
    // Zero means the field has its bytes to itself. Neighbouring fields with nonzero masks, for
    // example 0xF0 and 0x0F, get the same offset in the wire layout.
    virtual void SetMask(int32_t mask) = 0;
    // Marks the variable that selects which element the command speaks of. WireDevice computes
    // such a command anew for the value held now, and rejects a reply that returns a different
    // value for it.
    virtual void SetIndexFlag(bool value) = 0;
    virtual void SetInfoFlag(bool value) = 0;
    // Decides which of the two setters below counts: the layout reads the constant for kind 0 and
    // looks at the reference for any other kind. A constant takes one byte.
    virtual void SetKind(int32_t kind) = 0;  // 0 constant, 1 reference
    virtual void SetConstant(const Variant& value) = 0;
    // Nothing as reference leaves the width unknown, and with it the offsets of the fields that
    // follow.
    virtual void SetReference(ItemIdPtr id) = 0;
};

// Add(item, 1, false) inserts before the first item.
class DataItemList : public Object {
public:
    // Order in the list is order on the wire. Inserting A, B and C each before the first item
    // leaves C, B, A, so a caller that builds this way has to start with the last field.
    virtual void Add(DataItemPtr item, int32_t position, bool flag) = 0;
};

class ResponseCode : public Object {
public:
    // Compared with the first status byte of a reply. Codes above 127 cannot match, since
    // WireDevice reads the top bit of that byte as the mark of a communication error.
    virtual void SetCode(int32_t code) = 0;
    virtual void SetDescription(const std::string& text) = 0;
    virtual void SetHelp(const std::string& text) = 0;
    // The type decides whether the data of a reply count: with an error type the host takes the
    // two status bytes and leaves its other values alone.
    virtual void SetType(int32_t type) = 0;
};

class ResponseCodeList : public Object {
public:
    virtual void Add(ResponseCodePtr code) = 0;
};

// ---- Menus -----------------------------------------------------------------

class MenuDef : public Object {
public:
    virtual MenuItemListPtr Items() = 0;
    virtual void SetItems(MenuItemListPtr list) = 0;
    virtual void SetLabel(const std::string& text) = 0;
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual ItemPtr AsItem() = 0;
};

class MenuItem : public Object {
public:
    // The entry is given by id, so a menu can list another menu, or itself be listed, without
    // either definition being at hand.
    virtual void SetItem(ItemIdPtr id) = 0;
    virtual void SetQualifier(int32_t index, bool value) = 0;
};

class MenuItemList : public Object {
public:
    virtual void Add(MenuItemPtr item, int32_t position, bool flag) = 0;
};

// ---- Methods ---------------------------------------------------------------

class MethodDef : public Object {
public:
    virtual MethodClassSetPtr ClassSet() = 0;
    // Validity of a method has no setter here, unlike VariableDef; the component reports it as the
    // result of ComputeMethodValidity.
    virtual bool IsValid() = 0;
    virtual void SetHelp(const std::string& text) = 0;
    virtual void SetLabel(const std::string& text) = 0;
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual ItemPtr AsItem() = 0;
};

class MethodClassSet : public Object {
public:
    virtual void SetFlag(int32_t index, bool value) = 0;
};

// ---- Relations, arrays, collections -----------------------------------------

class RelationDef : public Object {
public:
    virtual RelationItemListPtr RefreshItems() = 0;
    // Both sides of the relation use the same list type, so the compiler does not notice when
    // refresh and watch lists are swapped.
    virtual void SetRefreshItems(RelationItemListPtr list) = 0;
    virtual RelationItemListPtr WatchItems() = 0;
    virtual void SetWatchItems(RelationItemListPtr list) = 0;
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual ItemPtr AsItem() = 0;
};

class UnitRelationDef : public Object {
public:
    virtual RelationItemListPtr DependentItems() = 0;
    virtual void SetDependentItems(RelationItemListPtr list) = 0;
    // One unit item serves the whole list of dependent items, which is why this takes a single id
    // and the dependents take a list.
    virtual void SetUnitItem(ItemIdPtr id) = 0;
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual ItemPtr AsItem() = 0;
};

class RelationItemList : public Object {
public:
    virtual void Add(ItemIdPtr id) = 0;
};

class ArrayDef : public Object {
public:
    virtual ArrayElementListPtr Elements() = 0;
    virtual void SetElements(ArrayElementListPtr list) = 0;
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual ItemPtr AsItem() = 0;
};

class ArrayElement : public Object {
public:
    // The number by which the element is addressed, independent of its position: an array whose
    // elements are numbered 5 and 7 has them at positions 1 and 2.
    virtual int16_t Index() = 0;
    virtual void SetIndex(int16_t index) = 0;
    virtual void SetDescription(const std::string& text) = 0;
    virtual void SetHelp(const std::string& text) = 0;
    // The item cannot be read back from the element; Kernel::ElementAt leads from an array and an
    // index to it.
    virtual void SetItem(ItemIdPtr id) = 0;
};

class ArrayElementList : public Object {
public:
    virtual void Add(ArrayElementPtr element, int32_t position, bool flag) = 0;
    virtual int32_t Count() = 0;
    // To find an element by its number, walk the positions and compare Index(); passing the number
    // itself would pick whatever stands at that place.
    virtual ArrayElementPtr Item(int32_t index) = 0;  // 1-based
};

class CollectionDef : public Object {
public:
    virtual CollectionMemberListPtr Members() = 0;
    virtual void SetMembers(CollectionMemberListPtr list) = 0;
    virtual void SetLabel(const std::string& text) = 0;
    virtual void SetItemId(ItemIdPtr id) = 0;
    virtual ItemPtr AsItem() = 0;
};

class CollectionMember : public Object {
public:
    // The name is the key for Kernel::MemberNamed. CollectionMemberList has neither count nor
    // positions, so members are reached by name.
    virtual void SetName(const std::string& name) = 0;
    virtual void SetDescription(const std::string& text) = 0;
    virtual void SetHelp(const std::string& text) = 0;
    virtual void SetItem(ItemIdPtr id) = 0;
};

class CollectionMemberList : public Object {
public:
    virtual void Add(CollectionMemberPtr member) = 0;
};

// ---- Method runtime ----------------------------------------------------------

class ByteBuffer : public Object {
public:
    // Send and GetMoreStatus take buffers of this class as arguments; the pointer is shared, so
    // bytes written by the runtime are visible to the method body afterwards.
    virtual void SetSize(int32_t size) = 0;
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual uint8_t GetByte(int32_t index) = 0;
    virtual void SetByte(int32_t index, uint8_t value) = 0;
};

// Companion interface every method context answers; bodies obtain it and never call it.
class MethodContextAux : public Object {};

// `ok` results are out-parameters; `ids` is an array of variable ids or the
// 16-bit integer 0; prompt, user and send operations return a Long.
class MethodContext : public Object {
public:
    virtual bool IsAborted() = 0;
    virtual ItemIdListPtr AbortMethods() = 0;
    // The four settings from here on match the ways a transaction can turn out in a DeviceReply: a
    // response code, a device status, a communication error or no device at all.
    virtual void SetResponseCodeAction(int32_t selector, int32_t action) = 0;
    // A mask can cover several status bits in one call, while a response code is chosen by a
    // selector because a reply carries exactly one.
    virtual void SetDeviceStatusAction(int32_t mask, int32_t action) = 0;
    virtual void SetCommErrorAction(int32_t action) = 0;
    virtual void SetNoDeviceAction(int32_t action) = 0;
    // The Xmtr settings repeat the four above with the same arguments; setting one group does not
    // stand in for the other.
    virtual void SetXmtrResponseCodeAction(int32_t selector, int32_t action) = 0;
    virtual void SetXmtrDeviceStatusAction(int32_t mask, int32_t action) = 0;
    virtual void SetXmtrCommErrorAction(int32_t action) = 0;
    virtual void SetXmtrNoDeviceAction(int32_t action) = 0;
    virtual int32_t Acknowledge(const std::string& prompt, const Variant& ids) = 0;
    // Methods are registered by name here, but AbortMethods gives them as item ids.
    virtual void AddAbortMethod(const std::string& method, bool& ok) = 0;
    // The value has 16 bits, so anything outside -32768 to 32767 has to go through AssignLong. The
    // call returns nothing; `ok` is the place to see whether the assignment worked.
    virtual void AssignInt(const std::string& variable, int16_t value, bool& ok) = 0;
    virtual int32_t Delay(int32_t seconds, const std::string& prompt, const Variant& ids) = 0;
    virtual int32_t DisplayCommStatus(int32_t bit) = 0;
    virtual int32_t DisplayResponseStatus(int32_t command, int32_t code) = 0;
    virtual int32_t DisplayXmtrStatus(const std::string& variable, int32_t bit) = 0;
    // Takes a float, while GetFloatValue returns a double. Passing 0.1 stores about 0.100000001,
    // so comparing the value read back with the double 0.1 can fail; compare with a tolerance.
    virtual void AssignFloat(const std::string& variable, float value, bool& ok) = 0;
    virtual double GetFloatValue(const std::string& variable) = 0;
    virtual int32_t EditDeviceValue(const std::string& prompt, const Variant& ids,
                                    const std::string& variable) = 0;
    virtual int32_t GetMoreStatus(ByteBufferPtr status, ByteBufferPtr xmtr_status) = 0;
    virtual void GetStatusCodeString(const std::string& variable, int32_t value, std::string& text) = 0;
    virtual void AssignLong(const std::string& variable, int32_t value, bool& ok) = 0;
    virtual int16_t GetEditValue() = 0;
    // The result comes through the reference, not as a return value, unlike GetFloatValue; a wider
    // number does not fit into its 16 bits.
    virtual void GetIntValue(const std::string& variable, int16_t& value) = 0;
    virtual void SetEditValue(int16_t value) = 0;
    virtual void ProcessAbort() = 0;
    virtual void RemoveAllAbortMethods() = 0;
    virtual int32_t SelectFromList(const std::string& prompt, const Variant& ids,
                                   const std::string& options) = 0;
    virtual int32_t Send(int32_t command, ByteBufferPtr status) = 0;
    virtual void SetRetryCount(int32_t count) = 0;
    virtual void GetVariableId(const std::string& variable, int32_t& id) = 0;
    virtual void SetLocals(AutomationCollectionPtr locals) = 0;
};

// ---- Platform objects ----------------------------------------------------------

// A picture holding one icon image.
class Picture : public Object {
public:
    virtual int32_t Width() = 0;   // pixels
    virtual int32_t Height() = 0;  // pixels
    virtual int32_t BitsPerPixel() = 0;
    // The colour has this form whatever BitsPerPixel says. Red is 0xFF0000; a Windows COLORREF
    // keeps red in the lowest byte, so the outer two bytes have to be swapped for GDI calls.
    virtual uint32_t PixelAt(int32_t x, int32_t y) = 0;  // 0xRRGGBB, (0,0) top left
};

// The standard automation collection: items with optional keys, 1-based.
class AutomationCollection : public Object {
public:
    // The item comes first and its key second. The same entry can then be fetched by position,
    // from 1 to Count(), or by key.
    virtual void Add(const Variant& item, const std::string& key) = 0;
    virtual int32_t Count() = 0;
    virtual Variant Item(int32_t index) = 0;
    virtual Variant ItemByKey(const std::string& key) = 0;
};

// "Create it through the host library": one operation per creatable class.
class Factory : public Object {
public:
    // Class sets, method class sets and transaction lists have no operation here. A VariableDef,
    // MethodDef or CommandDef hands out its own, to be filled in place.
    virtual ItemIdPtr NewItemId() = 0;
    virtual ItemIdListPtr NewItemIdList() = 0;
    virtual VariableDefPtr NewVariableDef() = 0;
    virtual TypeDefPtr NewTypeDef() = 0;
    virtual EnumValuePtr NewEnumValue() = 0;
    virtual BitEnumValuePtr NewBitEnumValue() = 0;
    virtual StatusClassSetPtr NewStatusClassSet() = 0;
    virtual OutputClassListPtr NewOutputClassList() = 0;
    virtual OutputClassPtr NewOutputClass() = 0;
    virtual IndexValueListPtr NewIndexValueList() = 0;
    virtual CommandDefPtr NewCommandDef() = 0;
    virtual TransactionPtr NewTransaction() = 0;
    virtual DataItemPtr NewDataItem() = 0;
    virtual DataItemListPtr NewDataItemList() = 0;
    virtual ResponseCodePtr NewResponseCode() = 0;
    virtual ResponseCodeListPtr NewResponseCodeList() = 0;
    virtual MenuDefPtr NewMenuDef() = 0;
    virtual MenuItemPtr NewMenuItem() = 0;
    virtual MenuItemListPtr NewMenuItemList() = 0;
    virtual MethodDefPtr NewMethodDef() = 0;
    virtual RelationDefPtr NewRelationDef() = 0;
    virtual UnitRelationDefPtr NewUnitRelationDef() = 0;
    virtual RelationItemListPtr NewRelationItemList() = 0;
    virtual ArrayDefPtr NewArrayDef() = 0;
    virtual ArrayElementPtr NewArrayElement() = 0;
    virtual ArrayElementListPtr NewArrayElementList() = 0;
    virtual CollectionDefPtr NewCollectionDef() = 0;
    virtual CollectionMemberPtr NewCollectionMember() = 0;
    virtual CollectionMemberListPtr NewCollectionMemberList() = 0;
    virtual ByteBufferPtr NewByteBuffer() = 0;
};

// ---- The two interfaces the component implements ---------------------------------

class IKernelInformation : public Object {
public:
    virtual std::string DeviceDescription() = 0;
    virtual std::string DeviceName() = 0;
    virtual std::string ManufacturerName() = 0;
    virtual std::string GetLocalVersion() = 0;
    virtual std::string ServerName() = 0;
    virtual std::string ServerPath() = 0;
    virtual std::string ExternalHelpFile() = 0;
    virtual PicturePtr DeviceIcon() = 0;
    virtual PicturePtr ManufacturerIcon() = 0;
    virtual std::string StdMenuEntry(int32_t menu_id) = 0;
    virtual std::string ExtMenuEntry(int32_t index) = 0;
    // Three results at once, so they come back through references and the call itself returns
    // nothing.
    virtual void GetExtMenuDescription(int32_t index, int32_t& application_id, std::string& name,
                                       std::string& description) = 0;
};

// Obj is passed by reference: the component stores its result back into it.
class IDDDataModel : public Object {
public:
    // The eight Init calls share one signature, so calling the wrong one compiles. The two lists
    // are shared pointers: ids the component adds to them are seen by the host.
    virtual void InitVariables(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;
    virtual void InitCommands(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;
    virtual void InitMenus(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;
    virtual void InitEditDisplays(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;
    virtual void InitMethods(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;
    virtual void InitRelations(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;
    virtual void InitArrays(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;
    virtual void InitCollections(ComponentModelPtr model, ItemIdListPtr commands, ItemIdListPtr relations) = 0;

    // The result is delivered twice, as return value and in `obj`. As a non-const reference, `obj`
    // needs a named pointer of exactly this type; a temporary or an ObjectPtr does not bind.
    virtual VariableDefPtr ComputeVarAttrs(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                           VariableDefPtr& obj) = 0;
    // Separate from the attributes because the type is needed on its own: wire layouts ask for the
    // types of the variables in a command and for nothing else about them.
    virtual VariableDefPtr ComputeVarType(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                          VariableDefPtr& obj) = 0;
    virtual bool ComputeVarValidity(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                    VariableDefPtr& obj) = 0;
    // Can run more than once for the same command: one with an INDEX field is computed again for
    // the index value held now, so its result must not be taken as fixed.
    virtual CommandDefPtr ComputeCmdAttrs(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                          CommandDefPtr& obj) = 0;
    virtual MenuDefPtr ComputeMenuAttrs(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                        MenuDefPtr& obj) = 0;
    // Edit displays have no interface of their own in this contract, so they pass as plain Object
    // pointers; the same holds for ComputeWriteAsOneSpecifier.
    virtual ObjectPtr ComputeEditDisplayAttrs(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                              ObjectPtr& obj) = 0;
    virtual MethodDefPtr ComputeMethodAttrs(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                            MethodDefPtr& obj) = 0;
    virtual bool ComputeMethodValidity(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                       MethodDefPtr& obj) = 0;
    virtual RelationDefPtr ComputeRefreshSpecifier(KernelPtr kernel, ComponentModelPtr model,
                                                   const std::string& name, RelationDefPtr& obj) = 0;
    // Relations are split by kind, and the caller has to pick the operation that fits:
    // KIND_REFRESH_RELATION goes with ComputeRefreshSpecifier, KIND_UNIT_RELATION with this one.
    virtual UnitRelationDefPtr ComputeUnitSpecifier(KernelPtr kernel, ComponentModelPtr model,
                                                    const std::string& name, UnitRelationDefPtr& obj) = 0;
    virtual ObjectPtr ComputeWriteAsOneSpecifier(KernelPtr kernel, ComponentModelPtr model,
                                                 const std::string& name, ObjectPtr& obj) = 0;
    virtual ArrayDefPtr ComputeArrayAttrs(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                          ArrayDefPtr& obj) = 0;
    virtual CollectionDefPtr ComputeCollectionAttrs(KernelPtr kernel, ComponentModelPtr model,
                                                    const std::string& name, CollectionDefPtr& obj) = 0;
    // Returns nothing; what the run leaves behind comes back through `obj` and `in_abort`, so both
    // must be variables that outlive the call.
    virtual void ExecuteMethodBody(KernelPtr kernel, ComponentModelPtr model, const std::string& name,
                                   ObjectPtr& obj, bool& in_abort) = 0;
    virtual AutomationCollectionPtr GetCompilerAttrs() = 0;
};

}  // namespace host
