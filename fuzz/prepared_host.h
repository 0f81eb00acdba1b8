// A host prepared once for many fuzz inputs: the component's items declared,
// connected to the simulated analyser in this process and every upload
// variable read. Each input works on it and Restore puts it back, so an input
// costs its own work only, not a host's preparation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analyser/analyser.h"
#include "analyser/station.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/wire/wire_device.h"
#include "zorqlt.h"

namespace fuzzing {

class PreparedHost {
public:
    PreparedHost() {
        host.DeclareAll();
        access.Identify(0);
        access.UploadVariables();
        read_values_ = *host.values;
    }

    // The values read at preparation again; no failures, no diagnostics.
    void Restore() {
        *host.values = read_values_;
        host.failures = {};
        host.model->log->messages.clear();
    }

    // The declared items of one kind (every kind: -1), in declaration order.
    std::vector<std::shared_ptr<hartcomps::ItemImpl>> Items(int32_t kind = -1) const {
        std::vector<std::shared_ptr<hartcomps::ItemImpl>> items;
        for (const auto& item : host.model->items->InOrder()) {
            if (kind < 0 || hartcomps::KeyOf(item->Id()).second == kind) items.push_back(item);
        }
        return items;
    }

    analyser::Analyser analyser;
    analyser::Station station{analyser};
    hartcomps::HostModel host{zorqlt::CreateDDDataModel};
    hartcomps::WireDevice device{host, [this](const hartcomps::Bytes& request) { return station.Answer(request); }};
    hartcomps::DeviceAccess access{host, device, nullptr};

private:
    hartcomps::ValueStore read_values_;
};

// One prepared host for the whole run.
inline PreparedHost& Prepared() {
    static PreparedHost prepared;
    return prepared;
}

// Reads the fuzz input front to back; past its end every read gives zeros.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
    uint32_t Long() { return static_cast<uint32_t>(Word()) << 16 | Word(); }
    std::vector<uint8_t> Bytes(size_t count) {
        const size_t n = std::min(count, size_ - at_);
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    std::vector<uint8_t> Rest() { return Bytes(size_ - at_); }
    bool Empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzzing
