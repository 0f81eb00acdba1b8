// The variable catalogue: the 121 variables in declaration order, which is
// also the order of the attribute and validity dispatchers. A row holds
// everything the attribute procedure sets; one emitter turns it into host
// calls (variable_emitter.cpp), and the few attributes that depend on other
// variables' values are small named rules (variable_rules.h).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

using VariableType = host::TypeCode;

// Class flag indexes (1, 3, 5 and 6 are never set).
enum VariableClass : int8_t {
    kCorrection = 0,
    kInput = 2,
    kAnalogOutput = 4,
    kHart = 7,
    kDevice = 8,
    kDynamic = 9,
    kDiagnostic = 10,
    kService = 11,
    kLocal = 12,
};

// Which handling flags a variable sets after clearing both; HostDefault makes
// no handling call at all.
enum class Handling {
    HostDefault,
    Read,
    Write,
    ReadWrite,
    ReadWriteOutsideMeasuring,  // write only while the analyser is not measuring
};

// A short ordered list of small numbers (class flags, status classes).
class SmallList {
public:
    constexpr SmallList() = default;
    constexpr SmallList(std::initializer_list<int> values) {
        for (int v : values) items_[count_++] = static_cast<int8_t>(v);
    }
    constexpr const int8_t* begin() const { return items_.data(); }
    constexpr const int8_t* end() const { return items_.data() + count_; }
    constexpr size_t size() const { return count_; }

private:
    std::array<int8_t, 4> items_{};
    size_t count_ = 0;
};

// One enumeration entry. An entry with `copied_from` takes its description
// from the entry of the same value of that variable's enumeration, as the
// host holds it at the time of the call, and has no help.
struct EnumEntry {
    int32_t value;
    std::string_view description;
    std::string_view help = {};
    std::string_view copied_from = {};
};

constexpr EnumEntry CopiedEntry(std::string_view table, int32_t value) { return {value, {}, {}, table}; }

// The output class of a status bit: the host's kind code and its two flags.
struct OutputClassRow {
    int32_t kind;
    bool flag0;
    bool flag1;
};

// One bit of a bit enumeration. A bit with `copied_from` takes its
// description from that variable's enumeration and carries no status classes.
struct BitEntry {
    int32_t bit;
    std::string_view description;
    SmallList status_classes = {};
    std::optional<OutputClassRow> output = std::nullopt;
    std::string_view copied_from = {};
};

// A value-dependent part of an attribute procedure (formats, validity).
using VariableRule = void (*)(const Host&, const host::VariableDefPtr&);

// The attributes of one variable, in the order the emitter sets them.
struct VariableRow {
    std::string_view name;
    VariableRule validity = nullptr;  // the validity rule, applied first
    std::optional<std::string_view> label = std::nullopt;
    std::optional<std::string_view> help = std::nullopt;
    std::optional<std::string_view> unit = std::nullopt;  // constant unit
    VariableType type = VariableType::Float;
    int16_t size = 0;  // not passed for FLOAT
    std::string_view display_format = {};
    std::string_view edit_format = {};
    VariableRule format_rule = nullptr;  // formats chosen from other variables' values
    std::optional<double> min = std::nullopt;
    std::optional<double> max = std::nullopt;
    std::string_view max_from = {};  // the variable whose current value is the maximum
    std::span<const EnumEntry> entries = {};
    std::span<const BitEntry> bits = {};
    std::string_view indexed_array = {};  // INDEX: the array whose element indexes are the valid values
    SmallList classes = {};
    std::optional<int16_t> write_timeout = std::nullopt;
    Handling handling = Handling::HostDefault;
    std::string_view pre_edit_method = {};
    std::string_view post_read_method = {};
};

std::span<const VariableRow> VariableTable();

// The variable's attribute procedure, and its validity procedure (which
// leaves Obj alone for the variables without a validity rule).
void FillVariable(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj);
void ApplyVariableValidity(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj);

}  // namespace zorqlt
