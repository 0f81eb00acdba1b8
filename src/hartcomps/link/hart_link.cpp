/*
 * Answers requests through a function in this process; an unset function or an empty result counts
 * as silence.
 */
#include "hartcomps/link/hart_link.h"

namespace hartcomps {

LinkReply InProcessLink::Transact(const Bytes& request) {
    Bytes reply = exchange_ ? exchange_(request) : Bytes{};
    if (reply.empty()) return {LinkOutcome::NoAnswer, {}, "no device answered"};
    return {LinkOutcome::Reply, std::move(reply), {}};
}

}  // namespace hartcomps
