// The configuration file reader: any text read as a saved configuration of
// the prepared host's device; a file that cannot be taken is refused with a
// ConfigurationError, and one that is taken goes into the host's values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hartcomps/access/configuration.h"
#include "prepared_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::PreparedHost& prepared = fuzzing::Prepared();
    static const std::vector<std::string> variables =
        hartcomps::ConfigurationVariables(prepared.host, prepared.access);
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        hartcomps::ParseConfiguration(prepared.host, variables, text, "fuzz.json").ApplyTo(prepared.host);
    } catch (const hartcomps::ConfigurationError&) {
    }
    prepared.Restore();
    return 0;
}
