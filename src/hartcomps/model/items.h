// Item identifiers, the generic item view, the item collection, id lists and
// the diagnostic log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hartcomps/model/host_object.h"

namespace hartcomps {

class ItemIdImpl final : public Implements<host::ItemId> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ItemId"; }
    void Define(const std::string& name, int32_t kind) override;
    std::string Name() override;
    int32_t Kind() override;

    HostText name;
    int32_t kind = -1;
};

// What every definition object shares: its item id and its generic item view.
class ItemImpl;
class Definition {
public:
    virtual ~Definition() = default;
    host::ItemIdPtr item_id;
    // The definition's item, made on first AsItem and kept while anyone holds it.
    std::shared_ptr<ItemImpl> ItemOf(HostObject& self);

private:
    std::weak_ptr<ItemImpl> item_;
};

class ItemImpl final : public Implements<host::Item> {
public:
    ItemImpl(SessionPtr s, std::shared_ptr<host::Object> definition, Definition& state)
        : Implements(std::move(s)), definition_(std::move(definition)), state_(state) {}
    const char* InterfaceName() const override { return "Item"; }
    host::ItemIdPtr ItemId() override;
    host::VariableDefPtr AsVariable() override;
    host::MethodDefPtr AsMethod() override;
    host::ArrayDefPtr AsArray() override;
    host::CollectionDefPtr AsCollection() override;

    const std::shared_ptr<host::Object>& DefinitionObject() const { return definition_; }
    const host::ItemIdPtr& Id() const { return state_.item_id; }

    // Host side: the host model has computed the definition, or is computing it.
    mutable bool computed = false;

private:
    template <class Interface, class Impl>
    std::shared_ptr<Interface> As(const char* operation);
    std::shared_ptr<host::Object> definition_;
    Definition& state_;
};

// A definition object as `Interface`, or nullptr when it is of another
// kind; `Impl` is this host's class of that kind, tried first.
template <class Interface, class Impl>
std::shared_ptr<Interface> ObjectAs(const std::shared_ptr<host::Object>& object) {
    if (Impl* own = ExactlyAs<Impl>(object.get())) return std::shared_ptr<Interface>(object, own);
    return std::dynamic_pointer_cast<Interface>(object);
}

// The item's definition as `Interface`, or nullptr.
template <class Interface, class Impl>
std::shared_ptr<Interface> DefinitionAs(const ItemImpl& item) {
    return ObjectAs<Interface, Impl>(item.DefinitionObject());
}

// Items keyed by name and kind, in the order they were added.
class ItemCollectionImpl final : public Implements<host::ItemCollection> {
public:
    using Items = HostList<std::shared_ptr<ItemImpl>>;
    explicit ItemCollectionImpl(SessionPtr s)
        : Implements(std::move(s)),
          order_(Allocator()),
          by_key_(0, KeyHash{}, KeyEqual{}, Allocator()) {}
    const char* InterfaceName() const override { return "ItemCollection"; }
    void Add(host::ItemPtr item) override;
    host::ItemPtr Item(host::ItemIdPtr id) override;

    // Host side, not traced.
    std::shared_ptr<ItemImpl> Find(std::string_view name, int32_t kind) const;
    const Items& InOrder() const { return order_; }

private:
    // Name and kind, hashed and looked up by a view of the name without copying it.
    using KeyView = std::pair<std::string_view, int32_t>;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const KeyView& key) const {
            return std::hash<std::string_view>{}(key.first) * 31 + static_cast<size_t>(key.second);
        }
    };
    struct KeyEqual {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return KeyView(a.first, a.second) == KeyView(b.first, b.second);
        }
    };
    using Key = std::pair<HostText, int32_t>;
    using KeyedItem = std::pair<const Key, std::shared_ptr<ItemImpl>>;
    Items order_;
    std::unordered_map<Key, std::shared_ptr<ItemImpl>, KeyHash, KeyEqual, ObjectAllocator<KeyedItem>> by_key_;
};

class ItemIdListImpl final : public Implements<host::ItemIdList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ItemIdList"; }
    void Add(host::ItemIdPtr id, int32_t position, int32_t flag) override;
    int32_t Count() override;
    host::ItemIdPtr Item(int32_t index) override;

    struct Entry {
        host::ItemIdPtr id;
        int32_t flag;
    };
    HostList<Entry> entries{Allocator()};
};

class DiagnosticLogImpl final : public Implements<host::DiagnosticLog> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "DiagnosticLog"; }
    void Write(const std::string& text) override;

    std::vector<std::string> messages;
};

// Name and kind of an id object whatever its implementation (host side, not
// traced); the name is the id's own, valid while the id lives and is not
// defined again.
std::pair<std::string_view, int32_t> KeyOf(const host::ItemIdPtr& id);

// Inserts at a 1-based position (0 or past the end appends).
template <class List, class T = typename List::value_type>
void InsertAt(List& list, int32_t position, T value) {
    if (position <= 0 || static_cast<size_t>(position) > list.size()) {
        list.push_back(std::move(value));
    } else {
        list.insert(list.begin() + (position - 1), std::move(value));
    }
}

}  // namespace hartcomps
