/*
 * Turns one command and its reply into a single line of text, and finds which variable an indexed
 * command currently points at. The lookups at the top go from a name or command number to a
 * definition, giving null when it is not there or not of the expected kind. The public functions
 * build on them, so a missing definition shortens the text instead of failing.
 */
#include "hartcomps/runtime/send_text.h"

#include "hartcomps/model/commands.h"
#include "hartcomps/model/groups.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/items.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_layout.h"

namespace hartcomps {

namespace {

// A transcript line must not make the host ask the component for anything:
// only definitions the host has already computed are looked at.
const VariableDefImpl* KnownVariable(const HostModel& host, std::string_view name) {
    const auto item = host.Find(name, host::KIND_VARIABLE);
    // This test has to come before DefinitionObject() is called, since it is what keeps the lookup
    // to definitions already computed.
    if (!item || !host.IsComputed(*item)) return nullptr;
    return ExactlyAs<const VariableDefImpl>(item->DefinitionObject().get());
}

const TypeDefImpl* KnownType(const HostModel& host, std::string_view name) {
    const VariableDefImpl* variable = KnownVariable(host, name);
    return variable ? ExactlyAs<const TypeDefImpl>(variable->type_def.get()) : nullptr;
}

const CommandDefImpl* KnownCommand(const HostModel& host, int32_t command) {
    const auto item = host.KnownCommand(command);
    return item ? ExactlyAs<const CommandDefImpl>(item->DefinitionObject().get()) : nullptr;
}

// "80 (texts)", or "0".
std::string StatusText(const HostModel& host, Language language, const std::string& variable, uint8_t bits) {
    const TypeDefImpl* type = KnownType(host, variable);
    // Without a known type there are no texts, and the bare number is returned.
    const std::string texts = type ? BitsText(*type, bits, language) : "";
    return std::to_string(bits) + (texts.empty() ? "" : " (" + texts + ")");
}

}  // namespace

std::optional<std::string> IndexedParameter(const HostModel& host, int32_t command) {
    const CommandDefImpl* definition = KnownCommand(host, command);
    if (!definition) return std::nullopt;
    const VariableTypes known = [&host](std::string_view name) { return KnownType(host, name); };
    for (const auto& layout : ComputeWireLayout(*definition, known)) {
        for (const auto& field : layout.request.fields) {
            // The first index field that names a variable decides the result; if its value selects
            // nothing, later fields and layouts are not tried.
            if (!field.index || !field.variable) continue;
            const TypeDefImpl* type = KnownType(host, *field.variable);
            const auto* array = type ? ExactlyAs<const ArrayDefImpl>(type->indexed_array.get()) : nullptr;
            const auto* elements = array ? ExactlyAs<const ArrayElementListImpl>(array->elements.get()) : nullptr;
            // The index is the value held at the time of this call, so a later change of the
            // variable changes the answer for the same command.
            const host::Variant value = host.values->Get(*field.variable);
            if (!elements || !value.IsNumeric()) return std::nullopt;
            for (const auto& entry : elements->entries) {
                const auto* element = ExactlyAs<const ArrayElementImpl>(entry.element.get());
                // With a held value of 3, the element whose own index is 3 matches, wherever it
                // stands in the list, and the name from its item's key is returned.
                if (element && element->item && element->index == value.ToNumber()) {
                    return std::string(KeyOf(element->item).first);
                }
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string SendText(const HostModel& host, Language language, int32_t command, const DeviceReply& reply) {
    std::string text = std::to_string(command);
    if (const auto parameter = IndexedParameter(host, command)) text += " (" + *parameter + ")";
    text += " -> ";
    // Tested before answered, so a refused send reads "not sent" with its reason and not "no
    // device".
    if (!reply.refused.empty()) return text + "not sent: " + reply.refused;
    if (!reply.answered) return text + "no device";
    text += "response " + std::to_string(reply.response_code);
    const CommandDefImpl* definition = KnownCommand(host, command);
    // Code 0 is never looked up and stays a bare number; the null test comes first because the
    // lookup dereferences the definition.
    if (const ResponseCodeImpl* rc = definition && reply.response_code != 0
                                         ? FindResponseCode(*definition, reply.response_code)
                                         : nullptr) {
        text += " " + Trimmed(InLanguage(rc->description, language)) + " (" + ResponseTypeText(rc->type) + ")";
    }
    text += ", communication " + StatusText(host, language, "comm_status", reply.comm_status) + ", device status " +
            StatusText(host, language, "device_status", reply.device_status);
    if (!reply.problem.empty()) text += " (" + reply.problem + ")";
    return text;
}

}  // namespace hartcomps
