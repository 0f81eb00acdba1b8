// A cancel the user asks for outside the prompts (Ctrl-C, SIGTERM): the
// prompt that waits takes it at once, or else the next prompt.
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
    // True once for the requests raised before.
    bool Take();
    // Readable while a request is pending, for a prompt that polls its input
    // (-1 where the platform cannot wait on it).
    int Fd() const { return pipe_[0]; }

private:
    std::atomic<int> pending_{0};
    int pipe_[2] = {-1, -1};
};

}  // namespace hartcomps
