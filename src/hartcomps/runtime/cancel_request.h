// A cancel the user asks for outside the prompts (Ctrl-C, SIGTERM): the
// prompt that waits takes it at once, or else the next prompt. Once nobody
// will answer any more (SIGTERM, a second Ctrl-C), it says so as well.
#pragma once

#include <atomic>

namespace hartcomps {

class CancelRequest {
public:
    CancelRequest();
    ~CancelRequest();
    CancelRequest(const CancelRequest&) = delete;
    CancelRequest& operator=(const CancelRequest&) = delete;

    // From any thread.
    void Raise();
    // A cancel, and from now on nobody answers the prompts.
    void RaiseUnattended();
    bool Unattended() const { return unattended_; }
    // True once for the requests raised before.
    bool Take();
    // Readable while a request is pending, for a prompt that polls its input
    // (-1 where the platform cannot wait on it).
    int Fd() const { return pipe_[0]; }

private:
    std::atomic<int> pending_{0};
    std::atomic<bool> unattended_{false};
    int pipe_[2] = {-1, -1};
};

}  // namespace hartcomps
