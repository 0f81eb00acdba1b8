#include "node.h"

#include <nlohmann/json.hpp>

#include "hartcomps/model/trace_text.h"

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

bool IsScalar(const Node& n) { return !std::holds_alternative<Fields>(n.value) && !std::holds_alternative<List>(n.value); }

std::string ScalarText(const Node& n) {
    if (std::holds_alternative<std::monostate>(n.value)) return "-";
    if (auto* b = std::get_if<bool>(&n.value)) return *b ? "true" : "false";
    if (auto* i = std::get_if<int64_t>(&n.value)) return std::to_string(*i);
    if (auto* s = std::get_if<std::string>(&n.value)) return hartcomps::JsonString(*s);
    return std::get<Node::Raw>(n.value).text;
}

void AppendText(std::string& out, const Node& node, int indent) {
    const std::string pad(static_cast<size_t>(indent) * 2, ' ');
    if (auto* fields = std::get_if<Fields>(&node.value)) {
        for (const auto& [key, value] : *fields) {
            if (IsScalar(value)) {
                out += pad + key + ": " + ScalarText(value) + "\n";
            } else if (auto* list = std::get_if<List>(&value.value); list && list->empty()) {
                out += pad + key + ": (none)\n";
            } else {
                out += pad + key + ":\n";
                AppendText(out, value, indent + 1);
            }
        }
    } else if (auto* list = std::get_if<List>(&node.value)) {
        for (const auto& entry : *list) {
            if (IsScalar(entry)) {
                out += pad + "- " + ScalarText(entry) + "\n";
            } else {
                out += pad + "-\n";
                AppendText(out, entry, indent + 1);
            }
        }
    } else {
        out += pad + ScalarText(node) + "\n";
    }
}

// Consumes the node: its texts are moved into the JSON value, not copied.
Json ToJson(Node&& node) {
    if (auto* fields = std::get_if<Fields>(&node.value)) {
        Json object = Json::object();
        // The keys of a node are distinct: appended without the map's search.
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(fields->size());
        for (auto& [key, value] : *fields) members.emplace_back(std::move(key), ToJson(std::move(value)));
        return object;
    }
    if (auto* list = std::get_if<List>(&node.value)) {
        Json array = Json::array();
        auto& entries = array.get_ref<Json::array_t&>();
        entries.reserve(list->size());
        for (auto& entry : *list) entries.push_back(ToJson(std::move(entry)));
        return array;
    }
    if (auto* b = std::get_if<bool>(&node.value)) return *b;
    if (auto* i = std::get_if<int64_t>(&node.value)) return *i;
    if (auto* s = std::get_if<std::string>(&node.value)) return std::move(*s);
    if (auto* raw = std::get_if<Node::Raw>(&node.value)) return std::move(raw->text);
    return nullptr;
}

}  // namespace

std::string TextOf(const Node& node) {
    std::string out;
    AppendText(out, node, 0);
    return out;
}

std::string JsonOf(Node&& node) {
    return ToJson(std::move(node)).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace cli
