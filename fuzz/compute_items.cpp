// Compute of every item under random host values of every Variant type, the
// references a method passes (to a long, a byte, a single, a long array)
// included: up to eight variables of the prepared host get a value (two bytes
// pick the variable, one the type, then its bytes), then one item (two bytes)
// is computed anew through the component. A failure must be the host's error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/error.h"
#include "prepared_host.h"

namespace {

constexpr size_t kMostValues = 8;
constexpr size_t kLongestString = 32;
constexpr size_t kLongestArray = 8;

float RandomSingle(fuzzing::InputReader& in) {
    const uint32_t bits = in.Long();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<int32_t> RandomLongs(fuzzing::InputReader& in) {
    std::vector<int32_t> values(in.Byte() % (kLongestArray + 1));
    for (auto& value : values) value = static_cast<int32_t>(in.Long());
    return values;
}

host::Variant RandomVariant(fuzzing::InputReader& in, fuzzing::PreparedHost& prepared) {
    using T = host::Variant::Type;
    switch (static_cast<T>(in.Byte() % (static_cast<int>(T::LongArrayRef) + 1))) {
        case T::Empty: return host::Variant();
        case T::Boolean: return host::Variant::Boolean(in.Byte() & 1);
        case T::Byte: return host::Variant::Byte(in.Byte());
        case T::Integer: return host::Variant::Integer(static_cast<int16_t>(in.Word()));
        case T::Long: return host::Variant::Long(static_cast<int32_t>(in.Long()));
        case T::Single: return host::Variant::Single(RandomSingle(in));
        case T::Double: {
            const uint64_t bits = static_cast<uint64_t>(in.Long()) << 32 | in.Long();
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return host::Variant::Double(value);
        }
        case T::String: {
            const auto bytes = in.Bytes(in.Byte() % (kLongestString + 1));
            return host::Variant::String(std::string(bytes.begin(), bytes.end()));
        }
        case T::Object: return host::Variant::FromObject(prepared.host.kernel);
        case T::LongArray: return host::Variant::LongArray(RandomLongs(in));
        case T::LongRef: return host::Variant::LongRef(std::make_shared<int32_t>(static_cast<int32_t>(in.Long())));
        case T::ByteRef: return host::Variant::ByteRef(std::make_shared<uint8_t>(in.Byte()));
        case T::SingleRef: return host::Variant::SingleRef(std::make_shared<float>(RandomSingle(in)));
        case T::LongArrayRef: {
            // The storage lives as long as the reference: the array owns it.
            const auto values = RandomLongs(in);
            const auto storage = std::shared_ptr<int32_t[]>(new int32_t[values.size() + 1]());
            std::copy(values.begin(), values.end(), storage.get());
            return host::Variant::LongArrayRef(std::shared_ptr<int32_t>(storage, storage.get()), values.size());
        }
    }
    return host::Variant();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::PreparedHost& prepared = fuzzing::Prepared();
    static const auto items = prepared.Items();
    static const auto variables = prepared.Items(host::KIND_VARIABLE);
    fuzzing::InputReader in(data, size);
    const size_t count = in.Byte() % (kMostValues + 1);
    for (size_t n = 0; n < count; ++n) {
        const auto& variable = variables[in.Word() % variables.size()];
        prepared.host.values->Set(std::string(hartcomps::KeyOf(variable->Id()).first), RandomVariant(in, prepared));
    }
    try {
        prepared.host.Recompute(items[in.Word() % items.size()]);
    } catch (const host::Error&) {
    }
    prepared.Restore();
    return 0;
}
