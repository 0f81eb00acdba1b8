/*
 * Turns a failed item lookup into a UsageError carrying the lookup's own message.
 */
#include "suggest.h"

#include "options.h"

namespace cli {

void RequireItem(const hartcomps::HostModel& host, const std::string& name, std::optional<int32_t> kind) {
    if (auto unknown = hartcomps::UnknownItem(host, name, kind)) throw UsageError(*unknown);
}

}  // namespace cli
