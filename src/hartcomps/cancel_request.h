// A cancel the user asks for outside the prompts (Ctrl-C, SIGTERM): the
// prompt that waits takes it at once, or else the next prompt.
#pragma once

namespace hartcomps {

class CancelRequest {
public:
    CancelRequest();
    ~CancelRequest();
    CancelRequest(const CancelRequest&) = delete;
    CancelRequest& operator=(const CancelRequest&) = delete;

    // From any thread.
    void Raise();
    // True once for each time it was raised before.
    bool Take() const;
    // Readable while a request is pending: a waiting prompt polls it.
    int Fd() const { return pipe_[0]; }

private:
    int pipe_[2];
};

}  // namespace hartcomps
