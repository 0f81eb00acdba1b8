// Arrays and collections of variables, with their elements and members.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/model/items.h"

namespace hartcomps {

// One element of an array. Through the contract only the index can be read back; the texts and the
// item are write-only there, and host code reads the public fields directly, which counts and
// traces nothing.
class ArrayElementImpl final : public Implements<host::ArrayElement> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ArrayElement"; }
    int16_t Index() override;
    void SetIndex(int16_t value) override;
    void SetDescription(const std::string& text) override;
    void SetHelp(const std::string& text) override;
    void SetItem(host::ItemIdPtr id) override;

    // Stays 0 until SetIndex; the element's place in a list does not change it.
    int16_t index = 0;
    HostText description;
    HostText help;
    // Null until SetItem.
    host::ItemIdPtr item;
};

// Elements in the order the list was built; Item is 1-based.
class ArrayElementListImpl final : public Implements<host::ArrayElementList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ArrayElementList"; }
    void Add(host::ArrayElementPtr element, int32_t position, bool flag) override;
    int32_t Count() override;
    host::ArrayElementPtr Item(int32_t position) override;

    // What one Add stores: the element and the flag given with it.
    struct Entry {
        host::ArrayElementPtr element;
        bool flag;
    };
    // Allocator() needs the session, which is ready here because the HostObject base is
    // constructed before the members.
    HostList<Entry> entries{Allocator()};
};

// An array definition: both a contract object and a Definition, the base that AsItem relies on to
// find the item it belongs to.
class ArrayDefImpl final : public Implements<host::ArrayDef>, public Definition {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "ArrayDef"; }
    host::ArrayElementListPtr Elements() override;
    void SetElements(host::ArrayElementListPtr list) override;
    void SetItemId(host::ItemIdPtr id) override;
    host::ItemPtr AsItem() override;

    // Shared with whoever built the list, and null until SetElements.
    host::ArrayElementListPtr elements;
};

// One member of a collection, identified by a name where an array element has an index. The
// contract has setters only, so its values are read from the fields.
class CollectionMemberImpl final : public Implements<host::CollectionMember> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "CollectionMember"; }
    void SetName(const std::string& text) override;
    void SetDescription(const std::string& text) override;
    void SetHelp(const std::string& text) override;
    void SetItem(host::ItemIdPtr id) override;

    HostText name;
    HostText description;
    HostText help;
    host::ItemIdPtr item;
};

// Append-only through the contract: unlike the array's list it takes no position and offers
// neither Count nor Item, so host code walks entries.
class CollectionMemberListImpl final : public Implements<host::CollectionMemberList> {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "CollectionMemberList"; }
    void Add(host::CollectionMemberPtr member) override;

    HostList<host::CollectionMemberPtr> entries{Allocator()};
};

// A collection definition, built like ArrayDefImpl but with an optional label.
class CollectionDefImpl final : public Implements<host::CollectionDef>, public Definition {
public:
    using Implements::Implements;
    const char* InterfaceName() const override { return "CollectionDef"; }
    host::CollectionMemberListPtr Members() override;
    void SetMembers(host::CollectionMemberListPtr list) override;
    void SetLabel(const std::string& text) override;
    void SetItemId(host::ItemIdPtr id) override;
    host::ItemPtr AsItem() override;

    host::CollectionMemberListPtr members;
    // Empty until SetLabel, so "no label" and "an empty label" can be told apart.
    std::optional<HostText> label;
};

}  // namespace hartcomps
