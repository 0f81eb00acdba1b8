// The host's own reads and writes of device variables: each variable goes
// through the first command of the description that carries it (for 144
// and 145 with variable_array_index set to the element that holds it), a
// write is followed by reads of what the refresh relations name, and the
// variables' edit actions run as methods: the post-read actions after a read
// with the value read as the edit value, the pre-edit actions in place of the
// host's own write (they write the value the host holds).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hartcomps/access/operation_record.h"
#include "hartcomps/link/link_policy.h"
#include "hartcomps/runtime/method_runtime.h"
#include "hartcomps/wire/wire_device.h"

namespace hartcomps {

// The command that carries a variable, and the index value it needs.
struct CommandRoute {
    int32_t command = 0;
    std::optional<std::pair<std::string, host::Variant>> index;  // variable and value to set first
};

// What one host operation did: the last reply, and what went wrong if anything.
struct AccessResult {
    DeviceReply reply{};
    std::string error{};  // empty: done
    std::string note{};   // a response code that still let the values through (ReadEach: the first warning)
    bool warning = false;  // the note is a warning (not a code the command counts as success)
    bool changed = false;  // a write with a warning: the device holds another value than the one sent
    // A write went out and no answer came: the device may hold the values
    // sent or those before (the host counts them as unread).
    bool outcome_unknown = false;
    bool read_back = false;                // a refused write: the device's value was read again
    std::vector<std::string> refreshed{};  // a write: the variables read again after it
    std::string refresh_error{};           // a write: what went wrong reading them, if anything
    std::vector<std::string> unread{};     // ReadEach: the variables of its list a command should have brought
    // The link policy's bound of unanswered sends in a row was reached: the
    // link counts as lost, and a list of reads or writes ends here.
    bool link_lost = false;
    bool Ok() const { return error.empty(); }
};

class DeviceAccess {
public:
    // `runtime` runs the edit actions; without one they are left out.
    DeviceAccess(HostModel& host, WireDevice& device, MethodRuntime* runtime)
        : host_(host), device_(device), runtime_(runtime) {}

    std::optional<CommandRoute> ReadRoute(const std::string& variable);
    std::optional<CommandRoute> WriteRoute(const std::string& variable);

    AccessResult Read(const std::string& variable);
    // Checks the value against the variable's limits first (unless the
    // runtime says not to); on a refused
    // write the host reads the variable back so that it holds the device's value.
    // The other variables the write command carries go with the values of
    // `along` (WrittenAlong: the same send sets them) or else the device's:
    // those the host has not read from the device are read first, and when
    // they cannot be, nothing is sent. After a write no answer came to, what
    // it carried is read again before the next write through its command.
    AccessResult Write(const std::string& variable, const host::Variant& value,
                       const std::vector<std::pair<std::string, host::Variant>>& along = {});
    // Those of `others` that the write of `variable` carries (the same
    // command, at the same index), so that one send sets them all.
    std::vector<std::string> WrittenAlong(const std::string& variable, const std::vector<std::string>& others);

    // Reads each variable through the fewest commands that bring them all,
    // each command sent once; the first error is reported, the others are
    // read all the same (a command that went unanswered too), until the link
    // is lost (the policy's unanswered sends in a row); on a lost link
    // nothing is sent.
    AccessResult ReadEach(const std::vector<std::string>& variables);
    // The read commands ReadEach sends for `variables`, in its order, each
    // with the variables of the list its reply brings.
    std::vector<std::pair<CommandRoute, std::vector<std::string>>> ReadCommands(
        const std::vector<std::string>& variables);

    // Command 0 to the polling address: the identity, and the address of
    // every later command.
    AccessResult Identify(uint8_t polling_address = 0);
    // After Identify: every variable of the menu `upload_variables` the
    // identity did not bring.
    AccessResult UploadVariables();
    // Identify, then UploadVariables.
    AccessResult Upload();
    // The commands an upload sends, in order: the identity, then the fewest
    // that bring the rest.
    std::vector<CommandRoute> UploadCover();

    // The variables the definitions of `items` (variables, methods) use as
    // the component computes them for the values held now: the variables
    // among them, those their computations look up (validity, limits,
    // formats), their units, and what the types of the variables the reads
    // of each bring look up (they lay out the reply); transitively, in
    // declaration order. Computing them leaves no diagnostics behind.
    std::vector<std::string> Needs(const std::vector<std::shared_ptr<ItemImpl>>& items);
    // Reads what `items` need that no reply of this connection has brought
    // and no read of this connection has tried, through the fewest commands;
    // again while the values read make them need more.
    AccessResult ReadNeeded(const std::vector<std::shared_ptr<ItemImpl>>& items);

    // Called before each command a list read sends: how many of how many, and
    // the variable it is sent for.
    std::function<void(size_t sent, size_t total, const std::string& variable)> progress;
    // How often a command is sent again (the policy's send retries), and how
    // many unanswered sends in a row lose the link.
    LinkPolicy policy;
    // Where the services record what they did to the device (none: nowhere).
    OperationRecorder* recorder = nullptr;
    // Whether the last sends reached the policy's bound of unanswered sends
    // in a row (a send that is answered finds the link again).
    bool LinkLost() const { return unanswered_in_a_row_ >= policy.unanswered_sends; }
    // A lost link sends no list of reads; this tries it again (a watch's next sample).
    void TryLinkAgain();

    // Whether a write of `variable` runs an edit action in place of the host's own write.
    bool WritesThroughAction(const std::string& variable) { return !Actions(variable, true).empty(); }

    // The variables of `variables` whose last read in this connection failed
    // (no reply, an error reply), in their order.
    std::vector<std::string> Unread(const std::vector<std::string>& variables) const;
    // The variables of `variables` no reply has brought in this connection.
    std::vector<std::string> NotRead(const std::vector<std::string>& variables) const;

    // `variables` in the order they must be written: a variable whose write
    // refreshes another, or gives its unit, before that one; otherwise as given.
    std::vector<std::string> WriteOrder(const std::vector<std::string>& variables);

    // The variables the request of `command` carries as laid out for the
    // index values held now, the index aside.
    std::vector<std::string> RequestVariables(int32_t command);

    // The variables the refresh relations name for `variable`, in relation order.
    std::vector<std::string> RefreshedBy(const std::string& variable);

private:
    // Names of variables, each once; compared without regard to where they came from.
    using NameSet = std::set<std::string, std::less<>>;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    template <class Value>
    using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

    void FindRoutes();
    // Views of `names` as kept in names_.
    std::vector<std::string_view> Kept(const std::vector<std::string_view>& names);
    hartcomps::Language Language() const;
    AccessResult Send(const CommandRoute& route);
    AccessResult ReadOnce(const std::string& variable, NameSet& fresh);
    struct KnownRead {
        CommandRoute route;
        std::vector<std::string_view> carried;  // what its reply brings: sorted, each once
        bool Brings(std::string_view name) const;
        void AddTo(NameSet& fresh) const;
    };
    const KnownRead* ReadOf(const std::string& variable);
    // A read's reply was taken: what it carries is fresh.
    void Took(const KnownRead& read, NameSet& fresh);
    struct KnownWrite {
        CommandRoute route;
        std::vector<std::string_view> carried;  // what its request carries besides index values
    };
    const KnownWrite* WriteOf(const std::string& variable);
    // Reads what `write` carries besides `variable` and `along` that the host
    // does not hold from the device; an error when some of it stays unread.
    AccessResult ReadCarriedAlong(const KnownWrite& write, const std::string& variable,
                                  const std::vector<std::pair<std::string, host::Variant>>& along);
    // What the reply of command 0, the identity, brings.
    NameSet BroughtByIdentity();
    // The fewest read routes that bring every variable not in `fresh` that a
    // command reads, each with the first variable it brings, in the order
    // of those variables; and for each of the variables the reads sent when
    // it comes up.
    struct CoverPlan {
        std::vector<std::pair<std::string, const KnownRead*>> cover;
        std::vector<std::vector<const KnownRead*>> sends;  // by position in the variables
    };
    // Found once for each list and fresh set (the routes are found once, so
    // the answer stays); the plan is valid until the next call.
    const CoverPlan& Cover(const std::vector<std::string>& variables, const NameSet& fresh);
    // ReadEach after `fresh` came already.
    AccessResult ReadCovering(const std::vector<std::string>& variables, NameSet& fresh);
    void RunPostReadActions(const std::string& variable);
    std::vector<std::string> Actions(const std::string& variable, bool pre_edit);

    HostModel& host_;
    WireDevice& device_;
    MethodRuntime* runtime_;
    bool routes_found_ = false;
    // Every name a route carries, once (the reads view them).
    std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
    std::deque<KnownRead> reads_;            // every read route, in declaration order
    ByName<const KnownRead*> read_routes_;  // the first read that brings each variable
    std::deque<KnownWrite> writes_;          // every write route, in declaration order
    ByName<const KnownWrite*> write_routes_;  // the first write that carries each variable
    std::map<std::pair<std::vector<std::string>, NameSet>, CoverPlan> plans_;
    NameSet unread_;  // variables whose last read failed
    NameSet tried_;   // variables ReadNeeded has sent for in this connection
    int32_t unanswered_in_a_row_ = 0;  // sends no device answered, since the last one answered
};

}  // namespace hartcomps
