// Handling settings that several methods share.
#pragma once

namespace zorqlt {

class MethodFrame;

// Response codes and device, communication and transmitter status shown by the host.
void SetStatusHandling(MethodFrame& f);
// Every response code, and a missing device, for the reads that follow a write.
void SetReadBackHandling(MethodFrame& f);

}  // namespace zorqlt
