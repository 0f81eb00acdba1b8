// The serial line's framing: frames found in the bytes a HART modem brings,
// taken one after another as the master link and the serial slave take them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hartcomps/link/serial_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> received(data, data + size);
    for (auto span = hartcomps::serial::FindFrame(received); span.complete;
         span = hartcomps::serial::FindFrame(received)) {
        if (!(span.begin <= span.delimiter && span.delimiter < span.end && span.end <= received.size())) std::abort();
        received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(span.end));
    }
    const auto last = hartcomps::serial::FindFrame(received);
    if (last.begin > received.size()) std::abort();
    return 0;
}
