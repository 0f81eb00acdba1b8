/*
 * Completes each operation record with who ran it, where and on which device, then adds it to the
 * history. User and host are fixed when the recorder is constructed, while the device identity is
 * asked for again at each record.
 */
#include "hartcomps/history/history_recorder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "hartcomps/access/configuration.h"
#include "hartcomps/model/value_text.h"

namespace hartcomps {

std::string OsUser() {
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
    const char* name = std::getenv("USER");
    return name ? name : std::to_string(geteuid());
}

std::string OsHost() {
    // One byte more than gethostname may fill, so a name cut at the limit still ends in a zero.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

void HistoryRecorder::Record(const OperationRecord& record) {
    HistoryEntry entry;
    entry.user = user_;
    entry.host = machine_;
    const DeviceIdentity identity = IdentityOf(host_);
    // The tag as one types it: without the padding of its field.
    entry.device = {identity.manufacturer_id, identity.device_type, identity.device_id, Trimmed(identity.tag), path_};
    entry.record = record;
    history_.Add(std::move(entry));
}

}  // namespace hartcomps
