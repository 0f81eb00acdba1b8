/*
 * Selects how the host acts on status codes, in two presets. Both write to the context that
 * Start() obtains, so a body must have called Start() before it applies either one.
 */
#include "methods/method_handling.h"

#include "methods/method_frame.h"

namespace zorqlt {

void SetStatusHandling(MethodFrame& f) {
    host::MethodContext& c = f.Context();
    c.SetResponseCodeAction(127, 0);
    c.SetCommErrorAction(0);
    c.SetDeviceStatusAction(255, 0);
    c.SetXmtrResponseCodeAction(127, 0);
    c.SetXmtrCommErrorAction(0);
    c.SetXmtrDeviceStatusAction(255, 0);
}

void SetReadBackHandling(MethodFrame& f) {
    host::MethodContext& c = f.Context();
    c.SetResponseCodeAction(255, 0);
    c.SetNoDeviceAction(0);
    c.SetXmtrResponseCodeAction(255, 0);
    c.SetXmtrNoDeviceAction(0);
}

}  // namespace zorqlt
