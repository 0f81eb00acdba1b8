#include "node.h"

#include <array>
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

// The bytes that stand in a JSON string as they are: printable ASCII but the
// quote and the backslash.
constexpr auto kAsciiAsIs = [] {
    std::array<bool, 256> as_is{};
    for (int c = 0x20; c < 0x80; ++c) as_is[c] = c != '"' && c != '\\';
    return as_is;
}();

// Whether nlohmann's escaping would leave `text` as it is: no control
// character, quote or backslash, and only whole UTF-8 sequences whose
// continuation bytes may be any of 80 to BF (the rarer lead bytes E0, ED, F0
// and F4 restrict their second byte and are left to nlohmann).
bool StandsAsItIs(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        if (kAsciiAsIs[bytes[i]]) {
            ++i;
            continue;
        }
        const unsigned char lead = bytes[i];
        size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED) {
            length = 3;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        }
        if (length == 0 || size - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Writes a tree as JSON laid out as nlohmann's dump(2) lays it out, without
// building a JSON value first. Strings go through nlohmann's escaping, which
// also replaces bytes that are not UTF-8, unless they need none.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void Write(const Node& node, size_t depth) {
        if (auto* fields = std::get_if<Fields>(&node.value)) {
            Open('{', '}', fields->empty(), depth, [&](size_t inner) {
                bool first = true;
                for (const auto& [key, value] : *fields) {
                    Separate(first, inner);
                    String(key);
                    out_ += ": ";
                    Write(value, inner);
                }
            });
        } else if (auto* list = std::get_if<List>(&node.value)) {
            Open('[', ']', list->empty(), depth, [&](size_t inner) {
                bool first = true;
                for (const auto& entry : *list) {
                    Separate(first, inner);
                    Write(entry, inner);
                }
            });
        } else if (auto* b = std::get_if<bool>(&node.value)) {
            out_ += *b ? "true" : "false";
        } else if (auto* i = std::get_if<int64_t>(&node.value)) {
            out_ += std::to_string(*i);
        } else if (auto* text = std::get_if<std::string>(&node.value)) {
            String(*text);
        } else if (auto* raw = std::get_if<Node::Raw>(&node.value)) {
            String(raw->text);
        } else {
            out_ += "null";
        }
    }

private:
    template <class Members>
    void Open(char open, char close, bool empty, size_t depth, Members members) {
        out_ += open;
        if (!empty) {
            members(depth + 1);
            out_ += '\n';
            out_.append(depth * 2, ' ');
        }
        out_ += close;
    }

    void Separate(bool& first, size_t depth) {
        out_ += first ? "\n" : ",\n";
        first = false;
        out_.append(depth * 2, ' ');
    }

    void String(const std::string& text) {
        if (StandsAsItIs(text)) {
            out_ += '"';
            out_ += text;
            out_ += '"';
        } else {
            out_ += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    }

    std::string& out_;
};

}  // namespace

std::string TextOf(const Node& node) {
    std::string out;
    AppendText(out, node, 0);
    return out;
}

std::string JsonOf(const Node& node) {
    std::string out;
    out.reserve(1 << 19);  // the whole description is about 300 KB: written without growing
    JsonWriter(out).Write(node, 0);
    return out;
}

}  // namespace cli
