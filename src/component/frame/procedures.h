// What a per-item procedure receives, and the procedure types of each
// question. A procedure fills the definition object it is given and keeps
// nothing; the dispatcher hands the same object back to the host.
#pragma once

#include <string>
#include <string_view>

#include "host/contract.h"

namespace zorqlt {

// The objects lent for one call, and the host library's factory.
struct Host {
    host::Factory& factory;
    host::KernelPtr kernel;
    host::ComponentModelPtr model;
};

using VariableProc = void (*)(const Host&, const host::VariableDefPtr&);
using CommandProc = void (*)(const Host&, const host::CommandDefPtr&);
using MenuProc = void (*)(const Host&, const host::MenuDefPtr&);
using MethodProc = void (*)(const Host&, const host::MethodDefPtr&);
using MethodBody = void (*)(const Host&, const std::string& name, const host::ObjectPtr& obj, bool& in_abort);
using RefreshProc = void (*)(const Host&, const host::RelationDefPtr&);
using UnitProc = void (*)(const Host&, const host::UnitRelationDefPtr&);
using ArrayProc = void (*)(const Host&, const host::ArrayDefPtr&);
using CollectionProc = void (*)(const Host&, const host::CollectionDefPtr&);

}  // namespace zorqlt
