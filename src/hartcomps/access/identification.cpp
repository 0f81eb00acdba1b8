/*
 * Compares the identity codes in the value store with those the description's enumerations list,
 * and words the refusal or the warning. It reads the store only, so the identity must have been
 * brought by a command before.
 */
#include "hartcomps/access/identification.h"

#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

namespace {

// The codes the description's enumeration of `variable` lists.
std::vector<int32_t> DescribedCodes(HostModel& host, const std::string& variable) {
    // Without a type for the variable the list stays empty, and an empty list matches no code: the
    // device is then refused.
    std::vector<int32_t> codes;
    if (const TypeDefImpl* type = TypeOfVariable(host, variable)) {
        for (const auto& [code, entry] : type->enum_values) codes.push_back(code);
    }
    return codes;
}

// -1 stands for a value that is empty or not numeric.
int Found(const HostModel& host, const std::string& variable) {
    const host::Variant v = host.values->Get(variable);
    return v.IsNumeric() && !v.IsEmpty() ? static_cast<int>(v.ToNumber()) : -1;
}

bool Listed(const std::vector<int32_t>& codes, int code) {
    for (int32_t c : codes) {
        if (c == code) return true;
    }
    return false;
}

// Two codes 1 and 2 give "1 or 2"; an empty list gives an empty text.
std::string Codes(const std::vector<int32_t>& codes) {
    std::string text;
    for (int32_t c : codes) text += (text.empty() ? "" : " or ") + std::to_string(c);
    return text;
}

}  // namespace

// At most one of the two texts is set, and both empty means the device is taken without remark.
// The revision is compared only once manufacturer and type match: 3 gives the warning, while 2, a
// lower one or the -1 of a missing revision gives none.
Identification CheckIdentification(HostModel& host) {
    const int manufacturer = Found(host, "manufacturer_id");
    const int type = Found(host, "device_type");
    const int revision = Found(host, "transmitter_revision");
    const auto manufacturers = DescribedCodes(host, "manufacturer_id");
    const auto types = DescribedCodes(host, "device_type");
    Identification result;
    if (!Listed(manufacturers, manufacturer) || !Listed(types, type)) {
        result.refusal = "another device answered: manufacturer code " + std::to_string(manufacturer) +
                         ", device type " + std::to_string(type) + ", device revision " + std::to_string(revision) +
                         "; this description is for manufacturer code " + Codes(manufacturers) + ", device type " +
                         Codes(types) + " (--any-device talks to it all the same)";
    } else if (revision > kDescribedDeviceRevision) {
        result.warning = "the device has device revision " + std::to_string(revision) +
                         ", newer than the description's " + std::to_string(kDescribedDeviceRevision) +
                         ": what it added is not described";
    }
    return result;
}

}  // namespace hartcomps
