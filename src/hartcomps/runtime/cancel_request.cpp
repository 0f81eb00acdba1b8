/*
 * Carries a cancel from the thread that raises it to the prompt that takes it. An atomic counter
 * holds the request and, outside Windows, a byte in a pipe wakes a prompt that polls.
 */
#include "hartcomps/runtime/cancel_request.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#endif

namespace hartcomps {

#ifdef _WIN32
CancelRequest::CancelRequest() = default;
CancelRequest::~CancelRequest() = default;
#else
CancelRequest::CancelRequest() {
    // Non-blocking at both ends: Raise must not hang on a full pipe, and the loop in Take must end
    // once the pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

CancelRequest::~CancelRequest() {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}
#endif

void CancelRequest::Raise() {
    ++pending_;
#ifndef _WIN32
    const char byte = 'c';
    [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &byte, 1);  // full: it is readable anyway
#endif
}

void CancelRequest::RaiseUnattended() {
    // Set before the request is raised, so whoever takes the request already sees that nobody
    // answers any more.
    unattended_ = true;
    Raise();
}

bool CancelRequest::Take() {
    // Several requests count as one: after three calls of Raise the first Take returns true and
    // the next false.
    if (pending_.exchange(0) == 0) return false;
#ifndef _WIN32
    char bytes[64];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
#endif
    return true;
}

}  // namespace hartcomps
