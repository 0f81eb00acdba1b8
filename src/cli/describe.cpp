/*
 * Turns one item of the host model into a tree of Node values. DescribeItem puts down the name and
 * kind, then tries the item's definition against one implementation class after another; the class
 * that matches decides which fields are appended to the same list. The helpers above it turn
 * references, flags, ranges and nested lists into nodes, and mostly give an empty Node for
 * something absent, though some keys are left out instead. The order of the fields in the result
 * is the order in which they are appended here.
 */
#include "describe.h"

#include "hartcomps/model/commands.h"
#include "hartcomps/model/groups.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/relations.h"
#include "hartcomps/model/trace_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_layout.h"

namespace cli {

using hartcomps::KeyOf;

namespace {

// Views an interface pointer as the model's own class. Ownership stays with p, so the result must
// not be used after the object behind p is gone. It is null when the object is not an Impl, which
// is why callers test it before use.
template <class Impl, class Ptr>
Impl* Own(const Ptr& p) {
    return hartcomps::ExactlyAs<Impl>(p.get());
}

// An unset text becomes null, while a text that is set but empty stays an empty string, so the two
// can be told apart in the tree.
Node Optional(const std::optional<hartcomps::HostText>& text) { return text ? Node(text->str()) : Node(); }
template <class T>
Node OptionalNumber(const std::optional<T>& v) {
    // Widening to int64_t gives one kind of number node whatever the width of T. A fractional T
    // would lose its fraction here.
    return v ? Node(static_cast<int64_t>(*v)) : Node();
}
Node VariantNode(const host::Variant& v) { return Node(Node::Raw{hartcomps::VariantText(v)}); }

// An item reference: its name, or null for Nothing.
Node Ref(const host::ItemIdPtr& id) {
    if (!id) return Node();
    return Node(Node::Raw{std::string(KeyOf(id).first)});
}

// Gives two fields where Ref gives the bare name. Nothing still yields an empty Node, which holds
// no Fields, so DescribeMenu and DescribeArray, which add more fields to the result, each handle
// that case themselves.
Node RefWithKind(const host::ItemIdPtr& id) {
    if (!id) return Node();
    const auto [name, kind] = KeyOf(id);
    return Node(
        FieldsOf(Field{"item", Node(Node::Raw{std::string(name)})}, Field{"kind", Node(KindName(kind))}));
}

// Lists the positions of the set flags rather than the flags: with 0 and 3 set the node is [0, 3],
// and with none set it is an empty list, not null.
Node FlagIndexes(const hartcomps::ClassFlags& flags) {
    List set;
    for (int32_t index : flags.SetIndexes()) set.emplace_back(static_cast<int64_t>(index));
    return Node(std::move(set));
}

// Null and empty differ: no list gives a null node, a list without entries gives an empty one. A
// list of another class also ends up empty, because its entries cannot be reached.
Node IdList(const host::ItemIdListPtr& list) {
    if (!list) return Node();
    List names;
    if (auto* own = Own<hartcomps::ItemIdListImpl>(list)) {
        for (const auto& e : own->entries) names.push_back(Ref(e.id));
    }
    return Node(std::move(names));
}

// Follows the same null and empty rule as IdList; here the entries are the references themselves,
// not records with an id.
Node RelationList(const host::RelationItemListPtr& list) {
    if (!list) return Node();
    List names;
    if (auto* own = Own<hartcomps::RelationItemListImpl>(list)) {
        for (const auto& id : own->entries) names.push_back(Ref(id));
    }
    return Node(std::move(names));
}

// There is no default label, so a compiler can warn when a new enumerator is not named here. A
// code outside the enumeration falls through to "?", and TypeNode still shows its number in the
// "code" field.
const char* TypeName(int32_t code) {
    switch (static_cast<host::TypeCode>(code)) {
        case host::TypeCode::Float: return "FLOAT";
        case host::TypeCode::UnsignedInteger: return "UNSIGNED_INTEGER";
        case host::TypeCode::Enumerated: return "ENUMERATED";
        case host::TypeCode::BitEnumerated: return "BIT_ENUMERATED";
        case host::TypeCode::Index: return "INDEX";
        case host::TypeCode::Ascii: return "ASCII";
        case host::TypeCode::PackedAscii: return "PACKED_ASCII";
        case host::TypeCode::Date: return "DATE";
    }
    return "?";
}

// Keys are the range numbers as text, since field names are strings. Limits held for ranges 1 and
// 2 become the fields "1" and "2", in the order the map yields them, and no limits give an empty
// set of fields.
Node RangeValues(const hartcomps::HostMap<int16_t, host::Variant>& values) {
    Fields out;
    for (const auto& [range, v] : values) out.emplace_back(std::to_string(range), VariantNode(v));
    return Node(std::move(out));
}

Node BitEntry(const hartcomps::BitEnumValueImpl& bit) {
    Fields f{{"value", bit.value}, {"description", bit.description.str()}, {"help", bit.help.str()}};
    // With a status class set both "status_classes" and "output_classes" are written, the latter
    // possibly empty. Without one, "status_classes" is null and "output_classes" is left out
    // altogether.
    if (auto* status = Own<hartcomps::StatusClassSetImpl>(bit.status_classes)) {
        f.emplace_back("status_classes", FlagIndexes(status->flags));
        List outputs;
        if (auto* list = Own<hartcomps::OutputClassListImpl>(status->output_classes)) {
            for (const auto& o : list->entries) {
                if (auto* out = Own<hartcomps::OutputClassImpl>(o)) {
                    Fields flags;
                    for (size_t index = 0; index < out->flags.size(); ++index) {
                        // The test is whether the slot holds a value, not what that value is. If
                        // only slots 1 and 2 hold values, the fields are "1" and "2" and slot 0
                        // does not appear. The index is kept as the key, so skipping a slot does
                        // not shift the others.
                        if (out->flags[index]) flags.emplace_back(std::to_string(index), *out->flags[index]);
                    }
                    outputs.emplace_back(
                        FieldsOf(Field{"kind", out->kind}, Field{"flags", Node(std::move(flags))}));
                }
            }
        }
        f.emplace_back("output_classes", Node(std::move(outputs)));
    } else {
        f.emplace_back("status_classes", Node());
    }
    return Node(std::move(f));
}

// Most keys are written even when the definition leaves them unset, with null as their value, so a
// type has a steady shape. Only "indexed_array" and "index_values" are left out when they do not
// apply. A definition that is not a TypeDefImpl gives a null node.
Node TypeNode(const host::TypeDefPtr& type) {
    auto* t = Own<hartcomps::TypeDefImpl>(type);
    if (!t) return Node();
    Fields f;
    f.reserve(16);  // room for all of a type's fields
    f.emplace_back("code", OptionalNumber(t->type));
    // An unset type gives null, whereas a type code without a name gives "?".
    f.emplace_back("name", t->type ? Node(Node::Raw{TypeName(*t->type)}) : Node());
    f.emplace_back("size", OptionalNumber(t->size));
    f.emplace_back("range_index", OptionalNumber(t->range_index));
    f.emplace_back("scaling_factor", t->scaling_factor ? VariantNode(*t->scaling_factor) : Node());
    f.emplace_back("display_format", Optional(t->display_format));
    f.emplace_back("edit_format", Optional(t->edit_format));
    f.emplace_back("min", RangeValues(t->min_values));
    f.emplace_back("max", RangeValues(t->max_values));
    f.emplace_back("highest_enum_value", OptionalNumber(t->highest_enum_value));
    f.emplace_back("highest_bit_value", OptionalNumber(t->highest_bit_value));
    List enums;
    enums.reserve(t->enum_values.size());
    for (const auto& [value, entry] : t->enum_values) {
        // The value comes from the map key, so it is shown even when the entry is not the model's
        // own class; only the description and help become null then. The bit entries below take
        // their value from the entry itself and are skipped in that case.
        auto* e = Own<hartcomps::EnumValueImpl>(entry);
        enums.emplace_back(FieldsOf(Field{"value", value},
                                    Field{"description", e ? Node(e->description.str()) : Node()},
                                    Field{"help", e ? Node(e->help.str()) : Node()}));
    }
    f.emplace_back("enumeration", Node(std::move(enums)));
    List bits;
    bits.reserve(t->bit_enum_values.size());
    for (const auto& [value, entry] : t->bit_enum_values) {
        if (auto* b = Own<hartcomps::BitEnumValueImpl>(entry)) bits.push_back(BitEntry(*b));
    }
    f.emplace_back("bits", Node(std::move(bits)));
    if (auto* array = Own<hartcomps::ArrayDefImpl>(t->indexed_array)) {
        f.emplace_back("indexed_array", Ref(array->item_id));
    }
    if (auto* indexes = Own<hartcomps::IndexValueListImpl>(t->index_values)) {
        List values;
        for (const auto& v : indexes->values) values.push_back(VariantNode(v));
        f.emplace_back("index_values", Node(std::move(values)));
    }
    return Node(std::move(f));
}

// Appends to the caller's fields, after the name and kind. It reads class_set without testing it,
// so the definition must already have one. The last three keys appear only when the variable has
// such a setting, unlike label and help, which turn null.
void DescribeVariable(Fields& f, hartcomps::VariableDefImpl& v) {
    f.emplace_back("label", Optional(v.label));
    f.emplace_back("help", Optional(v.help));
    f.emplace_back("constant_unit", Optional(v.constant_unit));
    f.emplace_back("classes", FlagIndexes(v.class_set->flags));
    // Slot 0 of handling is write and slot 1 is read, the reverse of the order in which they are
    // shown.
    f.emplace_back("handling", Node(FieldsOf(Field{"read", v.handling[1]}, Field{"write", v.handling[0]})));
    f.emplace_back("valid", v.validity);
    f.emplace_back("value", VariantNode(v.CurrentValue()));
    f.emplace_back("type", TypeNode(v.type_def));
    if (v.pre_edit_actions) f.emplace_back("pre_edit_actions", IdList(v.pre_edit_actions));
    if (v.post_read_actions) f.emplace_back("post_read_actions", IdList(v.post_read_actions));
    if (v.write_timeout) f.emplace_back("write_timeout", static_cast<int64_t>(*v.write_timeout));
}

// A byte count, or "unknown" where the host cannot tell it.
Node ByteCount(const std::optional<int32_t>& bytes) {
    return bytes ? Node(static_cast<int64_t>(*bytes)) : Node(Node::Raw{"unknown"});
}

// The fields of a request or reply in wire order, with their offsets and widths.
Node WireFields(const hartcomps::WireMessageLayout& message) {
    List fields;
    for (const auto& field : message.fields) {
        Fields f{{"offset", ByteCount(field.offset)}};
        // Each field carries either "constant" or "variable", never both. A field that is neither
        // a constant nor tied to a variable has "variable" set to null.
        if (field.constant) {
            f.emplace_back("constant", VariantNode(*field.constant));
        } else {
            f.emplace_back("variable", field.variable ? Node(Node::Raw{*field.variable}) : Node());
        }
        f.emplace_back("width", ByteCount(field.width));
        // The mask, info and index keys stand only where they say something: a zero mask or a
        // false flag is left out, so a missing key means zero or false.
        if (field.mask != 0) f.emplace_back("mask", field.mask);
        if (field.info) f.emplace_back("info", true);
        if (field.index) f.emplace_back("index", true);
        fields.emplace_back(std::move(f));
    }
    return Node(std::move(fields));
}

// The layouts are computed afresh from the command and the variable types passed in, so offsets
// and lengths reflect the types at the time of the call. An offset, width or length that cannot be
// told becomes "unknown" through ByteCount.
void DescribeCommand(Fields& f, hartcomps::CommandDefImpl& c, const hartcomps::VariableTypes& types) {
    f.emplace_back("number", OptionalNumber(c.number));
    static const char* const kOperations[] = {"read", "write", "command"};
    // The range test guards the table lookup. Operation 1 shows as "write", operation 5 shows as
    // the number 5, and an unset operation becomes null.
    f.emplace_back("operation", c.operation && *c.operation >= 0 && *c.operation <= 2
                                    ? Node(Node::Raw{kOperations[*c.operation]})
                                    : OptionalNumber(c.operation));
    List transactions;
    for (const auto& layout : hartcomps::ComputeWireLayout(c, types)) {
        transactions.emplace_back(FieldsOf(Field{"number", OptionalNumber(layout.number)},
                                           Field{"request", WireFields(layout.request)},
                                           Field{"request_length", ByteCount(layout.request.length)},
                                           Field{"reply", WireFields(layout.reply)},
                                           Field{"reply_length", ByteCount(layout.reply.length)}));
    }
    f.emplace_back("transactions", Node(std::move(transactions)));
    List codes;
    if (auto* list = Own<hartcomps::ResponseCodeListImpl>(c.response_codes)) {
        for (const auto& r : list->entries) {
            if (auto* rc = Own<hartcomps::ResponseCodeImpl>(r)) {
                codes.emplace_back(
                    FieldsOf(Field{"code", rc->code}, Field{"type", rc->type},
                             Field{"description", rc->description.str()}));
            }
        }
    }
    f.emplace_back("response_codes", Node(std::move(codes)));
}

void DescribeMenu(Fields& f, hartcomps::MenuDefImpl& m) {
    f.emplace_back("label", Optional(m.label));
    List entries;
    if (auto* list = Own<hartcomps::MenuItemListImpl>(m.items)) {
        for (const auto& e : list->entries) {
            auto* item = Own<hartcomps::MenuItemImpl>(e.item);
            if (!item) continue;
            Node entry = RefWithKind(item->item);
            // The entry must hold Fields before the qualifiers are added, since std::get throws on
            // any other alternative. A menu item that refers to nothing therefore gets a field
            // list with a null "item" and no "kind".
            if (!item->item) entry = Node(FieldsOf(Field{"item", Node()}));
            List qualifiers;
            for (const auto& [index, value] : item->qualifiers) {
                // Only qualifiers whose value is true are listed, by their index; one stored as
                // false looks the same as one never given.
                if (value) qualifiers.emplace_back(static_cast<int64_t>(index));
            }
            std::get<Fields>(entry.value).emplace_back("qualifiers", Node(std::move(qualifiers)));
            entries.push_back(std::move(entry));
        }
    }
    f.emplace_back("entries", Node(std::move(entries)));
}

void DescribeMethod(Fields& f, hartcomps::MethodDefImpl& m) {
    f.emplace_back("label", Optional(m.label));
    f.emplace_back("help", Optional(m.help));
    f.emplace_back("classes", FlagIndexes(m.class_set->flags));
    f.emplace_back("valid", m.valid);
}

void DescribeArray(Fields& f, hartcomps::ArrayDefImpl& a) {
    List elements;
    if (auto* list = Own<hartcomps::ArrayElementListImpl>(a.elements)) {
        for (const auto& e : list->entries) {
            if (auto* el = Own<hartcomps::ArrayElementImpl>(e.element)) {
                Fields entry{{"index", static_cast<int64_t>(el->index)}};
                Node ref = RefWithKind(el->item);
                // The fields of the reference are moved into the element itself, so "item" and
                // "kind" stand beside "index" instead of one level deeper. An element without an
                // item has a null "item" and no "kind": index 3 gives index, item, description and
                // help.
                if (auto* fields = std::get_if<Fields>(&ref.value)) {
                    for (auto& kv : *fields) entry.push_back(std::move(kv));
                } else {
                    entry.emplace_back("item", Node());
                }
                entry.emplace_back("description", el->description.str());
                entry.emplace_back("help", el->help.str());
                elements.emplace_back(std::move(entry));
            }
        }
    }
    f.emplace_back("elements", Node(std::move(elements)));
}

void DescribeCollection(Fields& f, hartcomps::CollectionDefImpl& c) {
    f.emplace_back("label", Optional(c.label));
    List members;
    if (auto* list = Own<hartcomps::CollectionMemberListImpl>(c.members)) {
        for (const auto& m : list->entries) {
            if (auto* member = Own<hartcomps::CollectionMemberImpl>(m)) {
                members.emplace_back(FieldsOf(Field{"name", member->name.str()}, Field{"item", Ref(member->item)},
                                              Field{"description", member->description.str()},
                                              Field{"help", member->help.str()}));
            }
        }
    }
    f.emplace_back("members", Node(std::move(members)));
}

}  // namespace

// The definition is tested against each class in turn, and one that matches none of them leaves a
// tree with just the name and kind. A new kind of item needs its own test here, or its details
// will be silently missing.
Node DescribeItem(hartcomps::HostModel& host, const hartcomps::ItemImpl& item) {
    const auto [name, kind] = KeyOf(item.Id());
    Fields f;
    f.reserve(16);  // room for the fields of every kind of item
    f.emplace_back("name", Node(Node::Raw{std::string(name)}));
    f.emplace_back("kind", Node(Node::Raw{KindName(kind)}));
    const auto& definition = item.DefinitionObject();
    if (auto* v = Own<hartcomps::VariableDefImpl>(definition)) DescribeVariable(f, *v);
    // HostVariableTypes is needed for the layouts alone, so it is evaluated only when the item is
    // a command.
    if (auto* c = Own<hartcomps::CommandDefImpl>(definition)) DescribeCommand(f, *c, hartcomps::HostVariableTypes(host));
    if (auto* m = Own<hartcomps::MenuDefImpl>(definition)) DescribeMenu(f, *m);
    if (auto* m = Own<hartcomps::MethodDefImpl>(definition)) DescribeMethod(f, *m);
    if (auto* r = Own<hartcomps::RelationDefImpl>(definition)) {
        f.emplace_back("watch", RelationList(r->watch_items));
        f.emplace_back("refresh", RelationList(r->refresh_items));
    }
    if (auto* u = Own<hartcomps::UnitRelationDefImpl>(definition)) {
        f.emplace_back("unit", Ref(u->unit_item));
        f.emplace_back("dependents", RelationList(u->dependent_items));
    }
    if (auto* a = Own<hartcomps::ArrayDefImpl>(definition)) DescribeArray(f, *a);
    if (auto* c = Own<hartcomps::CollectionDefImpl>(definition)) DescribeCollection(f, *c);
    return Node(std::move(f));
}

// Starts with the same "name" and "kind" fields as DescribeItem, so a reader of the tree can
// identify an item in the same way whether or not it could be computed. The "error" field tells
// the two apart.
Node FailedItem(const std::string& name, int32_t kind, const std::string& error) {
    return Node(FieldsOf(Field{"name", Node(Node::Raw{name})}, Field{"kind", Node(Node::Raw{KindName(kind)})},
                         Field{"error", Node(error)}));
}

}  // namespace cli
