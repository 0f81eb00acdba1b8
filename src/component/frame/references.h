// References through the item array dynamic_variables: member MEMBER of the
// collection that is element `index` of the array, as command data items and
// menu entries name them ("dynamic_variables[1].DIGITAL_VALUE").
#pragma once

#include <initializer_list>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct ArrayMemberReference {
    std::string_view array;      // "dynamic_variables"
    int16_t index;               // constant element index
    std::string_view member;     // "DIGITAL_VALUE"
    std::string_view position;   // source position text, prefix of the diagnostics
};

// Resolves the reference: Kernel.GetArray, ArrayDef.AsItem, Item.AsArray,
// Kernel.ElementAt, Item.AsCollection, Kernel.MemberNamed, Item.ItemId and
// ItemId.Kind. A missing element or member writes "<position>: reference
// evaluates to Nothing"; a result whose kind is not among `allowed_kinds`
// writes "<position><wrong_kind_ending>". Either way the result is Nothing.
host::ItemIdPtr ResolveArrayMember(const Host& host, const ArrayMemberReference& reference,
                                   std::initializer_list<int32_t> allowed_kinds, std::string_view wrong_kind_ending);

}  // namespace zorqlt
