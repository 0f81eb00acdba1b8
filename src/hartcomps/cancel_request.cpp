/*
 * Holds a pending cancel as a byte in a pipe, which Raise writes and Take reads; both ends are
 * non-blocking, so neither call waits on a full or empty pipe.
 */
#include "cancel_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace hartcomps {

CancelRequest::CancelRequest() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

CancelRequest::~CancelRequest() {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void CancelRequest::Raise() {
    const char byte = 'c';
    [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &byte, 1);  // full pipe: one is pending anyway
}

bool CancelRequest::Take() const {
    char byte = 0;
    return ::read(pipe_[0], &byte, 1) == 1;
}

}  // namespace hartcomps
