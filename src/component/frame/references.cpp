/*
 * Turns an array element and a member name into the id of the item found there, asking the kernel
 * for each stage. A missing target or an unsuitable kind is logged and gives nullptr, so callers
 * must expect a null id; an item without an id throws instead.
 */
#include "frame/references.h"

#include <algorithm>

#include "frame/errors.h"
#include "frame/host_calls.h"

namespace zorqlt {

host::ItemIdPtr ResolveArrayMember(const Host& host, const ArrayMemberReference& reference,
                                   std::initializer_list<int32_t> allowed_kinds, std::string_view wrong_kind_ending) {
    const host::ArrayDefPtr array =
        host.kernel->GetArray(NewItemId(host.factory, reference.array, host::KIND_ARRAY))->AsItem()->AsArray();
    host::ItemPtr member;
    if (const host::ItemPtr element = host.kernel->ElementAt(array, host::Variant::Integer(reference.index))) {
        member = host.kernel->MemberNamed(element->AsCollection(), std::string(reference.member));
    } else {
        Diagnose(host, reference.position, kEvaluatesToNothing);
    }
    // A missing element leaves member null as well, so it logs the line twice, a missing member
    // once.
    if (!member) {
        Diagnose(host, reference.position, kEvaluatesToNothing);
        return nullptr;
    }
    host::ItemIdPtr id = member->ItemId();
    if (!id) {  // an item without an id cannot be referenced: the host's fault, reported as an error
        RaiseItemError(host, host::E_INVALIDARG_CODE, std::string(reference.position) + ": the item has no id");
    }
    const int32_t kind = id->Kind();
    if (std::find(allowed_kinds.begin(), allowed_kinds.end(), kind) == allowed_kinds.end()) {
        Diagnose(host, reference.position, wrong_kind_ending);
        return nullptr;
    }
    return id;
}

}  // namespace zorqlt
