// The host's kernel and component model as the component sees them.
#pragma once

#include <functional>
#include <string>

#include "hartcomps/model/items.h"

namespace hartcomps {

class HostModel;

// Makes the MethodContext of a method run; the method runtime sets one while methods can run.
using MethodContextMaker = std::function<host::ObjectPtr(SessionPtr session, const std::string& method)>;

// Lookups answer the declared definition, computed through the component on
// first use; an unknown item is an error, a missing element or member is Nothing.
class KernelImpl final : public Implements<host::Kernel> {
public:
    KernelImpl(SessionPtr s, HostModel& host) : Implements(std::move(s)), host_(host) {}
    const char* InterfaceName() const override { return "Kernel"; }
    host::VariableDefPtr GetVariable(host::ItemIdPtr id) override;
    host::ArrayDefPtr GetArray(host::ItemIdPtr id) override;
    host::CollectionDefPtr GetCollection(host::ItemIdPtr id) override;
    host::MethodDefPtr GetMethod(host::ItemIdPtr id) override;
    host::ItemPtr ElementAt(host::ArrayDefPtr array, const host::Variant& index) override;
    host::ItemPtr MemberNamed(host::CollectionDefPtr collection, const std::string& name) override;

private:
    template <class T, class Impl>
    std::shared_ptr<T> Lookup(const char* operation, const host::ItemIdPtr& id, int32_t kind);
    host::ItemPtr Resolve(const char* operation, const host::ItemIdPtr& id);
    HostModel& host_;
};

class ComponentModelImpl final : public Implements<host::ComponentModel> {
public:
    ComponentModelImpl(SessionPtr s, std::shared_ptr<ItemCollectionImpl> items, std::shared_ptr<DiagnosticLogImpl> log)
        : Implements(std::move(s)), items(std::move(items)), log(std::move(log)) {}
    const char* InterfaceName() const override { return "ComponentModel"; }
    host::ItemCollectionPtr Items() override;
    host::DiagnosticLogPtr DiagnosticLog() override;
    host::ObjectPtr GetMethodContext(host::ObjectPtr obj, const std::string& method) override;

    std::shared_ptr<ItemCollectionImpl> items;
    std::shared_ptr<DiagnosticLogImpl> log;
    MethodContextMaker method_contexts;  // empty: no methods can run here
};

}  // namespace hartcomps
