/*
 * Runs one analyser, or an I/O system of them, as a server until a signal stops it. ServeCommand
 * first refuses options that do not fit together, then reads the keys and opens the audit log,
 * sets up what will answer, and opens the network and the serial line last. Both servers run on
 * one io_context and use objects that are locals of ServeCommand, so declaration order matters:
 * what a server uses is declared before it and destroyed after it.
 */
#include "serve_command.h"

#include <csignal>
#include <memory>

#include <asio.hpp>

#include "analyser/station.h"
#include "audit_log.h"
#include "connection.h"
#include "hart_ip_server.h"
#include "hartcomps/link/psk_file.h"
#include "io_system_serve.h"
#include "serial_slave.h"

namespace cli {

namespace {

bool Loopback(const std::string& address) {
    asio::error_code ec;
    // Takes numeric addresses only. A host name such as localhost sets ec and counts as not
    // loopback, which leads to the warning below rather than to silence.
    const auto a = asio::ip::make_address(address, ec);
    return !ec && a.is_loopback();
}

}  // namespace

int ServeCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.operands.empty()) throw UsageError("serve takes no arguments");
    // HART-IP is the default: --serial alone turns it off, and giving --hart-ip as well serves
    // both.
    const bool hart_ip = options.hart_ip || !options.serial;
    server::HartIpServerOptions where;
    if (options.hart_ip) {
        try {
            where = server::ParseServeAddress(*options.hart_ip);
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("--hart-ip: ") + e.what());
        }
    }
    if (options.sessions) where.max_sessions = *options.sessions;
    if ((options.psk || options.audit) && !hart_ip) throw UsageError("--psk and --audit apply to HART-IP serving");
    if (options.line_timing && !options.serial && !options.devices) {
        throw UsageError("--line-timing applies to serving a serial line (--serial) or an I/O system (--devices)");
    }
    if (!options.devices && (options.cards || options.channels || options.max_delayed)) {
        throw UsageError("--cards, --channels and --max-delayed apply with --devices only");
    }
    // Refusing --serial here also means hart_ip is true whenever devices is set, so an I/O system
    // gets its network server below.
    if (options.devices && (options.serial || options.audit)) {
        throw UsageError("--devices serves an I/O system over HART-IP, without --serial and --audit");
    }
    where.allow_insecure = options.allow_insecure;
    // Owned here, while where.audit carries only the raw pointer; it must outlive the network
    // server.
    std::unique_ptr<server::AuditLog> audit;
    try {
        if (options.psk) where.keys = hartcomps::ReadPskFile(*options.psk);
        if (options.audit) audit = std::make_unique<server::AuditLog>(*options.audit, err);
    } catch (const std::runtime_error& e) {
        err << "zorqlt: " << e.what() << "\n";
        return 1;
    }
    where.audit = audit.get();

    analyser::Analyser analyser;
    analyser::Station station(analyser);
    // Null means a single analyser is served; the code below chooses its path by this pointer.
    std::unique_ptr<analyser::IoSystem> io_system;
    if (options.devices) {
        io_system = SetUpIoSystem(options, err);
    } else {
        SetUpAnalyser(options, analyser, station);
        station.ReportStateErrorsTo(err);
    }

    asio::io_context io;
    // Taken over before the address is announced: a client may stop the server right after.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    std::unique_ptr<server::HartIpServer> network;
    std::unique_ptr<server::SerialSlave> serial;
    std::string what;  // what is being opened, for an error
    try {
        if (hart_ip) {
            if (!Loopback(where.address) && (where.keys.empty() || where.allow_insecure)) {
                err << "zorqlt: warning: serving on " << where.address
                    << ": sessions are not secured (plain HART-IP version 1 has no authentication); anyone who "
                       "reaches this address can change the device\n";
            }
            // Set before the server is constructed, so the catch below can name what failed to
            // open.
            what = "HART-IP on " + where.address + ":" + std::to_string(where.port);
            if (io_system) {
                // The callback refers to the unique_ptr itself, which must stay filled while the
                // server lives. The time is taken anew for each request.
                network = std::make_unique<server::HartIpServer>(
                    io,
                    [&io_system](const hartcomps::Bytes& request) {
                        return io_system->Answer(request, analyser::IoSystem::Clock::now());
                    },
                    where, out);
            } else {
                network = std::make_unique<server::HartIpServer>(io, station, where, out);
            }
            // Written after construction, so a server that throws while opening leaves no such
            // line.
            out << "serving "
                << (io_system ? "an I/O system of " + std::to_string(io_system->Devices()) + " analysers over " : "")
                << (where.keys.empty()         ? "HART-IP"
                    : where.allow_insecure     ? "secure and plain HART-IP"
                                               : "secure HART-IP")
                << " on " << where.address << ":" << network->Port()
                << (where.keys.empty() ? " (UDP and TCP)\n" : " (DTLS and TLS)\n");
        }
        if (options.serial) {
            what = "the serial line " + *options.serial;
            // Shares the station with a single-analyser network server, so both interfaces reach
            // the same device.
            serial = std::make_unique<server::SerialSlave>(io, station, *options.serial, out, options.line_timing);
            out << "serving the serial line " << *options.serial << "\n";
        }
    } catch (const std::system_error& e) {
        err << "zorqlt: cannot serve " << what << ": " << e.code().message() << "\n";
        return 1;
    }
    // io.run() blocks, so without the flush a reader on a pipe might wait for the address lines.
    out << std::flush;

    // The captured references stay valid because io.run() blocks within this function. ec is set
    // when the wait is cancelled rather than met by a signal.
    signals.async_wait([&](const asio::error_code& ec, int signal) {
        if (ec) return;
        out << "stopping on signal " << signal << "\n" << std::flush;
        if (network) network->Stop();
        if (serial) serial->Stop();
        io.stop();
    });
    // The pending signal wait counts as work, so this does not return merely because no client is
    // connected; io.stop() in the handler ends it.
    io.run();
    return 0;
}

}  // namespace cli
