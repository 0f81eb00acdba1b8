// Contract errors across COM: a failure becomes the HRESULT of the call with
// its error info (source, description); a failed HRESULT becomes host::Error.
#pragma once

#include <string>

#include "binding/com_includes.h"

namespace combind {

// Called inside a catch block: records the exception in flight as the
// thread's error info and returns its HRESULT. `interface_name` is the
// source of failures that are not contract errors.
HRESULT ReportFailure(REFIID iid, const char* interface_name) noexcept;

// Throws host::Error for a failed call of `iid` on `object`, with the callee's
// error info where it offers one. A null `object` (a call such as
// CoCreateInstance) takes the thread's error info if there is any.
[[noreturn]] void ThrowFailure(HRESULT hr, IUnknown* object, REFIID iid);

// Throws host::Error when `hr` failed.
inline void Check(HRESULT hr, IUnknown* object, REFIID iid) {
    if (FAILED(hr)) ThrowFailure(hr, object, iid);
}

}  // namespace combind
