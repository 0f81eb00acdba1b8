// The whole host on this machine: one session, the value store, the factory,
// the component it loaded, the component model, the kernel and the two lists
// the Init operations fill.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hartcomps/model/factory.h"
#include "hartcomps/model/item_failures.h"
#include "hartcomps/model/items.h"
#include "hartcomps/model/kernel.h"
#include "hartcomps/model/value_store.h"

namespace hartcomps {

using ComponentMaker = std::function<std::shared_ptr<host::IDDDataModel>(host::FactoryPtr)>;

// The eight declaration operations, in the order the host calls them.
enum class InitOperation { Variables, Commands, Menus, EditDisplays, Methods, Relations, Arrays, Collections };
inline constexpr InitOperation kAllInits[] = {
    InitOperation::Variables, InitOperation::Commands, InitOperation::Menus,  InitOperation::EditDisplays,
    InitOperation::Methods,   InitOperation::Relations, InitOperation::Arrays, InitOperation::Collections};
std::string_view InitName(InitOperation op);  // "InitVariables" ...

class HostModel {
public:
    explicit HostModel(const ComponentMaker& make_component);
    ~HostModel() { session->EndEntry(); }  // lets go of what a trace kept alive
    HostModel(const HostModel&) = delete;
    HostModel& operator=(const HostModel&) = delete;

    // Calls one Init operation of the component with this host's objects.
    void RunInit(InitOperation op);
    // Every Init operation but `except`, as the host prepares its model.
    void DeclareAll(std::optional<InitOperation> except = std::nullopt);

    // The declared item, or nullptr.
    std::shared_ptr<ItemImpl> Find(std::string_view name, int32_t kind) const;
    // The declared command with this number (every command computed once to
    // learn its number), or nullptr.
    std::shared_ptr<ItemImpl> FindCommand(int32_t number);
    // The same, but only when the commands are already known: computes nothing.
    std::shared_ptr<ItemImpl> KnownCommand(int32_t number) const;
    // Whether the host has computed the item's definition (so it can be read
    // without asking the component).
    bool IsComputed(const ItemImpl& item) const { return item.computed; }
    // Computes the item's declared definition through the component once.
    void EnsureComputed(const std::shared_ptr<ItemImpl>& item);
    // Computes it again now (attributes; validity as well for variables and methods).
    void Compute(const ItemImpl& item);
    // Computes it anew for the values the host holds now, from a clean
    // definition (no transactions, a fresh type).
    void Recompute(const std::shared_ptr<ItemImpl>& item);
    // How many times a variable computed before was computed again: a
    // variable's type, and with it the wire layout of every command that
    // carries it, can change only then.
    int64_t VariableRecomputations() const { return variable_recomputations_; }

    const SessionPtr session;
    const ValueStorePtr values;
    const std::shared_ptr<FactoryImpl> factory;
    const std::shared_ptr<host::IDDDataModel> component;
    const std::shared_ptr<ComponentModelImpl> model;
    const std::shared_ptr<KernelImpl> kernel;
    const std::shared_ptr<ItemIdListImpl> command_list;
    const std::shared_ptr<ItemIdListImpl> relation_list;
    // The items whose definition failed to compute, with their errors.
    ItemFailures failures;

private:
    int64_t variable_recomputations_ = 0;
    std::map<int32_t, std::shared_ptr<ItemImpl>> commands_by_number_;  // filled on first use
};

}  // namespace hartcomps
