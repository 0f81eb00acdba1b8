// zorqlt read and zorqlt write: variables read from and written to the
// device through the commands that carry them.
#pragma once

#include <ostream>

#include "hartcomps/model/display_text.h"
#include "host/variant.h"
#include "hartcomps/model/host_model.h"
#include "options.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/access/write_service.h"

namespace cli {

class Connection;

int ReadCommand(const Options& options, std::ostream& out, std::ostream& err);
int WriteCommand(const Options& options, std::ostream& out, std::ostream& err);

// The write on a connection not yet connected: every pair is checked before
// the device is read, and again (limits) before the first write goes out.
// 0 when every value was taken as sent; 1 when one was refused, changed by
// the device, or its refresh failed; UsageError when the host refuses one.
int WriteOn(Connection& connection, const Options& options, std::ostream& out, std::ostream& err);

// One write as the device took it: the value and what its refresh read, or
// what went wrong; true when the value was taken as sent.
bool PrintWriteReport(const hartcomps::WriteReport& report, std::ostream& out, std::ostream& err);

// UsageError (with a suggestion) for a name that is no declared variable.
void RequireVariables(hartcomps::HostModel& host, const std::vector<std::string>& names);

// A typed value: a number, a text or date for those types, or for an
// enumeration also the text of one of its entries, without its padding,
// in any language the description offers; UsageError when the text is none.
host::Variant TypedValue(hartcomps::HostModel& host, const std::string& variable, const std::string& text,
                         hartcomps::Language language);

using hartcomps::ShownValue;
// NAME = VALUE UNIT.
void PrintValue(hartcomps::HostModel& host, const std::string& variable, hartcomps::Language language,
                std::ostream& out);

}  // namespace cli
