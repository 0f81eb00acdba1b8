#include "node.h"

#include "trace_text.h"

namespace cli {

namespace {

bool IsScalar(const Node& n) { return !std::holds_alternative<Fields>(n.value) && !std::holds_alternative<List>(n.value); }

std::string ScalarText(const Node& n, bool json) {
    if (std::holds_alternative<std::monostate>(n.value)) return json ? "null" : "-";
    if (auto* b = std::get_if<bool>(&n.value)) return *b ? "true" : "false";
    if (auto* i = std::get_if<int64_t>(&n.value)) return std::to_string(*i);
    if (auto* s = std::get_if<std::string>(&n.value)) return hartcomps::JsonString(*s);
    const auto& raw = std::get<Node::Raw>(n.value).text;
    return json ? hartcomps::JsonString(raw) : raw;
}

std::string Pad(int indent) { return std::string(static_cast<size_t>(indent) * 2, ' '); }

}  // namespace

void PrintText(std::ostream& out, const Node& node, int indent) {
    if (auto* fields = std::get_if<Fields>(&node.value)) {
        for (const auto& [key, value] : *fields) {
            if (IsScalar(value)) {
                out << Pad(indent) << key << ": " << ScalarText(value, false) << "\n";
            } else if (auto* list = std::get_if<List>(&value.value); list && list->empty()) {
                out << Pad(indent) << key << ": (none)\n";
            } else {
                out << Pad(indent) << key << ":\n";
                PrintText(out, value, indent + 1);
            }
        }
    } else if (auto* list = std::get_if<List>(&node.value)) {
        for (const auto& entry : *list) {
            if (IsScalar(entry)) {
                out << Pad(indent) << "- " << ScalarText(entry, false) << "\n";
            } else {
                out << Pad(indent) << "-\n";
                PrintText(out, entry, indent + 1);
            }
        }
    } else {
        out << Pad(indent) << ScalarText(node, false) << "\n";
    }
}

void PrintJson(std::ostream& out, const Node& node, int indent) {
    if (auto* fields = std::get_if<Fields>(&node.value)) {
        if (fields->empty()) {
            out << "{}";
            return;
        }
        out << "{\n";
        for (size_t i = 0; i < fields->size(); ++i) {
            out << Pad(indent + 1) << hartcomps::JsonString((*fields)[i].first) << ": ";
            PrintJson(out, (*fields)[i].second, indent + 1);
            out << (i + 1 < fields->size() ? ",\n" : "\n");
        }
        out << Pad(indent) << "}";
    } else if (auto* list = std::get_if<List>(&node.value)) {
        if (list->empty()) {
            out << "[]";
            return;
        }
        out << "[\n";
        for (size_t i = 0; i < list->size(); ++i) {
            out << Pad(indent + 1);
            PrintJson(out, (*list)[i], indent + 1);
            out << (i + 1 < list->size() ? ",\n" : "\n");
        }
        out << Pad(indent) << "]";
    } else {
        out << ScalarText(node, true);
    }
}

}  // namespace cli
