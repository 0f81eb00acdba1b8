/*
 * Hands out links that all forward to one underlying link, taking turns on the mutex stored beside
 * it.
 */
#include "hartcomps/link/shared_link.h"

namespace hartcomps {

class SharedLink::Borrower final : public Link {
public:
    explicit Borrower(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    LinkReply Transact(const Bytes& request) override {
        const std::lock_guard lock(shared_->mutex);
        return shared_->link->Transact(request);
    }

private:
    // Shared ownership keeps the link and its mutex alive until the last handle is gone.
    std::shared_ptr<Shared> shared_;
};

std::unique_ptr<Link> SharedLink::Handle() const { return std::make_unique<Borrower>(shared_); }

}  // namespace hartcomps
