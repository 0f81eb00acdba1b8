// A small tree of described values, printed as readable text or as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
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

void PrintText(std::ostream& out, const Node& node, int indent = 0);
void PrintJson(std::ostream& out, const Node& node, int indent = 0);

}  // namespace cli
