/*
 * Answers the component's requests for other items and for the model's shared objects. The Get
 * methods go through Lookup, which checks the id's kind, lets Resolve find the item and have it
 * computed, and then converts its definition to the wanted interface. ElementAt and MemberNamed
 * search a group's list first and resolve the id they find there. Since Resolve computes on first
 * use, a request can set off the computation of another item before it returns.
 */
#include "hartcomps/model/kernel.h"

#include "hartcomps/model/groups.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

namespace {

// Being noreturn, it lets callers use a pointer right after their check. The operation's name
// becomes part of the error source.
[[noreturn]] void Fail(const char* operation, int32_t code, const std::string& text) {
    throw host::Error(code, std::string("ZORHartComps.Kernel.") + operation, text);
}

// The reference is borrowed from `object`, so the caller has to hold that pointer for as long as
// it uses the result.
template <class Impl, class Ptr>
Impl& OwnObject(const char* operation, const Ptr& object) {
    auto* own = ExactlyAs<Impl>(object.get());
    if (!own) Fail(operation, host::E_INVALIDARG_CODE, object ? "not an object of this host" : "the argument is Nothing");
    return *own;
}

}  // namespace

// The item an id names, computed on first use; an unknown item is an error.
// A definition that fails to compute does not fail the lookup: the item is
// kept with its error among the host's failures (the views mark it).
host::ItemPtr KernelImpl::Resolve(const char* operation, const host::ItemIdPtr& id) {
    if (!id) Fail(operation, host::E_INVALIDARG_CODE, "the item id is Nothing");
    // `name` is a view into the id's own text, so the id has to stay alive and unchanged through
    // the rest of this method.
    const auto [name, kind] = KeyOf(id);
    auto item = host_.Find(name, kind);
    if (!item) {
        Fail(operation, host::DISP_E_BADINDEX_CODE,
             "unknown item \"" + std::string(name) + "\" of kind " + std::to_string(kind));
    }
    // The result is ignored on purpose: after a host error the item is returned with whatever
    // definition it has. Attempt catches host::Error only, so any other exception still leaves the
    // lookup.
    host_.failures.Attempt(name, [&] { host_.EnsureComputed(item); });
    return item;
}

template <class T, class Impl>
std::shared_ptr<T> KernelImpl::Lookup(const char* operation, const host::ItemIdPtr& id, int32_t kind) {
    // The kind is checked before Resolve, so asking GetArray for a variable fails without
    // computing that variable. A null id is let past, since Resolve reports it with its own
    // message.
    if (id && KeyOf(id).second != kind) {
        Fail(operation, host::E_INVALIDARG_CODE,
             "item \"" + std::string(KeyOf(id).first) + "\" is of kind " + std::to_string(KeyOf(id).second) + ", not " +
                 std::to_string(kind));
    }
    // The cast is unchecked and relies on the host handing out ItemImpl objects, the only class
    // its item collection accepts.
    auto item = std::static_pointer_cast<ItemImpl>(Resolve(operation, id));
    auto definition = DefinitionAs<T, Impl>(*item);
    // A matching kind in the id does not prove the class of the definition object, so this is
    // tested separately.
    if (!definition) Fail(operation, host::E_NOINTERFACE_CODE, "the item's definition is of another kind");
    return definition;
}

host::VariableDefPtr KernelImpl::GetVariable(host::ItemIdPtr id) {
    Call call(*this, "GetVariable", id);
    return call.Returns(Lookup<host::VariableDef, VariableDefImpl>("GetVariable", id, host::KIND_VARIABLE));
}

host::ArrayDefPtr KernelImpl::GetArray(host::ItemIdPtr id) {
    Call call(*this, "GetArray", id);
    return call.Returns(Lookup<host::ArrayDef, ArrayDefImpl>("GetArray", id, host::KIND_ARRAY));
}

host::CollectionDefPtr KernelImpl::GetCollection(host::ItemIdPtr id) {
    Call call(*this, "GetCollection", id);
    return call.Returns(Lookup<host::CollectionDef, CollectionDefImpl>("GetCollection", id, host::KIND_COLLECTION));
}

host::MethodDefPtr KernelImpl::GetMethod(host::ItemIdPtr id) {
    Call call(*this, "GetMethod", id);
    return call.Returns(Lookup<host::MethodDef, MethodDefImpl>("GetMethod", id, host::KIND_METHOD));
}

host::ItemPtr KernelImpl::ElementAt(host::ArrayDefPtr array, const host::Variant& index) {
    Call call(*this, "ElementAt", array, index);
    auto& own = OwnObject<ArrayDefImpl>("ElementAt", array);
    // A list of another class is not an error: the search is skipped and the answer is a null
    // item.
    if (auto* list = ExactlyAs<ArrayElementListImpl>(own.elements.get())) {
        // A number is compared as a number; anything else by the description's comparison.
        const bool numeric = index.IsNumeric();
        const double wanted = numeric ? index.ToNumber() : 0;
        for (const auto& entry : list->entries) {
            const auto* element = ExactlyAs<const ArrayElementImpl>(entry.element.get());
            // An element without an item cannot be resolved; passing its null id on would raise an
            // error and end the search early.
            if (!element || !element->item) continue;
            // The first match wins. The number is compared unrounded, so an index of 2.5 does not
            // find element 2.
            if (numeric ? element->index == wanted
                        : host::VariantEquals(host::Variant::Integer(element->index), index)) {
                return call.Returns(Resolve("ElementAt", element->item));
            }
        }
    }
    // No match gives a null item, unlike the Get methods, where an unknown id is an error.
    return call.Returns(host::ItemPtr());
}

host::ItemPtr KernelImpl::MemberNamed(host::CollectionDefPtr collection, const std::string& name) {
    Call call(*this, "MemberNamed", collection, name);
    auto& own = OwnObject<CollectionDefImpl>("MemberNamed", collection);
    if (auto* list = ExactlyAs<CollectionMemberListImpl>(own.members.get())) {
        for (const auto& entry : list->entries) {
            const auto* member = ExactlyAs<const CollectionMemberImpl>(entry.get());
            // The name is compared as it stands, and the first member that has both this name and
            // an item is taken. Members without an item are passed over for the same reason as in
            // ElementAt.
            if (member && member->item && member->name == name) return call.Returns(Resolve("MemberNamed", member->item));
        }
    }
    return call.Returns(host::ItemPtr());
}

host::ItemCollectionPtr ComponentModelImpl::Items() {
    Call call(*this, "Items");
    // The caller gets the model's own collection, not a copy; the conversion only gives it the
    // interface's pointer type.
    return call.Returns(host::ItemCollectionPtr(items));
}

host::DiagnosticLogPtr ComponentModelImpl::DiagnosticLog() {
    Call call(*this, "DiagnosticLog");
    return call.Returns(host::DiagnosticLogPtr(log));
}

host::ObjectPtr ComponentModelImpl::GetMethodContext(host::ObjectPtr obj, const std::string& method) {
    Call call(*this, "GetMethodContext", obj, method);
    // An empty method_contexts cannot be called, so a host set up without one answers with a host
    // error.
    if (!method_contexts) {
        throw host::Error(host::E_FAIL_CODE, "ZORHartComps.ComponentModel.GetMethodContext",
                          "no method runtime: this host cannot run methods here");
    }
    // The context is made from the session and the method name; `obj` is only handed to the Call
    // above.
    return call.Returns(method_contexts(GetSessionPtr(), method));
}

}  // namespace hartcomps
