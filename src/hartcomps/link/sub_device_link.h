// A device behind an I/O system as a link like any other: each request frame
// goes to the I/O system inside command 77 (with the sub-device's card and
// channel), delayed responses are waited out, and the sub-device's reply
// frame comes back as if it had answered on the wire. A short frame (command
// 0 to a polling address) is sent to the sub-device's unique address, which
// the I/O system's list gives, and its reply handed back as the short frame's.
#pragma once

#include <memory>
#include <string>

#include "hartcomps/link/hart_link.h"
#include "hartcomps/link/io_system_client.h"

namespace hartcomps {

class SubDeviceLink final : public Link {
public:
    // Identifies the I/O system on `gateway` (command 0, 74) and finds the
    // sub-device by its index or its tag (84); throws LinkError naming what
    // is missing.
    SubDeviceLink(std::unique_ptr<Link> gateway, const std::string& index_or_tag, DelayedResponsePolicy policy = {},
                  LinkClock& clock = LinkClock::Steady());

    LinkReply Transact(const Bytes& request) override;
    const SubDeviceSummary& Target() const { return target_; }

private:
    SubDeviceSummary Find(const std::string& index_or_tag, uint16_t sub_devices);

    std::unique_ptr<Link> gateway_;
    IoSystemClient client_;
    SubDeviceSummary target_;
};

}  // namespace hartcomps
