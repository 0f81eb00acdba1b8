// One link (one HART-IP session to an I/O system) used by many threads: each
// transaction whole, one at a time. With an I/O system's delayed responses a
// transaction is short (the answer is 33 or 34 at once), so many requests are
// pending at the I/O system while their threads wait out their back-off.
#pragma once

#include <memory>
#include <mutex>

#include "hartcomps/link/hart_link.h"

namespace hartcomps {

class SharedLink {
public:
    explicit SharedLink(std::unique_ptr<Link> link) : shared_(std::make_shared<Shared>(std::move(link))) {}

    // A link that sends through the shared one; it may outlive this object.
    std::unique_ptr<Link> Handle() const;

private:
    struct Shared {
        explicit Shared(std::unique_ptr<Link> l) : link(std::move(l)) {}
        std::unique_ptr<Link> link;
        std::mutex mutex;
    };
    class Borrower;
    std::shared_ptr<Shared> shared_;
};

}  // namespace hartcomps
