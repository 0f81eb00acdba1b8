// A small tree of described values, shown as readable text or as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cli {

struct Node;
using Fields = std::vector<std::pair<std::string, Node>>;
using List = std::vector<Node>;

struct Node {
    // Raw holds text already in its final form (a variant such as I2:67, a
    // name such as v_pv_unit); Text is a string shown quoted.
    struct Raw {
        std::string text;
    };
    std::variant<std::monostate, bool, int64_t, std::string, Raw, Fields, List> value;

    Node() = default;
    Node(bool v) : value(v) {}
    Node(int v) : value(static_cast<int64_t>(v)) {}
    Node(int64_t v) : value(v) {}
    Node(std::string v) : value(std::move(v)) {}
    Node(const char* v) : value(std::string(v)) {}
    Node(Raw v) : value(std::move(v)) {}
    Node(Fields v) : value(std::move(v)) {}
    Node(List v) : value(std::move(v)) {}
};

using Field = std::pair<std::string, Node>;

// Fields made by moving each one in: a braced list would copy every value,
// with all it holds.
template <class... Entries>
Fields FieldsOf(Entries&&... entries) {
    Fields fields;
    fields.reserve(sizeof...(entries));
    (fields.emplace_back(std::forward<Entries>(entries)), ...);
    return fields;
}

// The whole tree as text, ready to be written at once.
std::string TextOf(const Node& node);
// The whole tree as JSON indented by two spaces; Raw text becomes a JSON
// string, and bytes that are not UTF-8 become U+FFFD.
std::string JsonOf(const Node& node);

}  // namespace cli
