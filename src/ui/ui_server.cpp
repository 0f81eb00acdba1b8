/*
 * Serves the page, the device's JSON and a live event stream over HTTP, and lets one browser
 * session at a time change the device. A request passes Admitted, then reaches a handler set up by
 * Routes; device changes must also pass InControl before they reach the DevicePage. Run listens
 * while a sampler thread reads the device and publishes into the EventHub, from which open streams
 * take their events. Control learns from streams, POSTs and method polls whether the controlling
 * page is still there, and the sampler abandons a running method once it is not. Stop ends
 * listener, streams and sampler together.
 */
#include "ui_server.h"

#include <httplib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "page_files.h"

namespace ui {

namespace {

using std::chrono::milliseconds;

constexpr int kMostStreams = 8;          // event streams open at once
// An open stream occupies its thread for as long as it lasts, so this must stay above
// kMostStreams: with 8 streams open, 16 threads are left for other requests.
constexpr size_t kThreads = 24;          // requests served at once, streams included
constexpr size_t kLargestBody = 64 * 1024;
constexpr milliseconds kKeepAlive{10000};  // a comment on a quiet stream
constexpr const char* kSessionField = "session";

// Two hex digits for each byte, high half first: 0xA7 becomes "a7". RandomHex(16) therefore gives
// the 32 characters of the token. Each byte is the low 8 bits of a fresh draw from the random
// device.
std::string RandomHex(size_t bytes) {
    std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned>(random()) & 0xFF;
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// Compares in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b) {
    // The early return tells only that the lengths differ. It also turns down a missing cookie or
    // parameter, which arrives as an empty text, because the token has 32 characters.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // Differing bits are gathered over the whole text with no early exit; a single differing byte
    // leaves the result nonzero.
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Compact JSON on one line, since line breaks inside strings are escaped; an event's data field
// relies on that. Bytes that are not valid UTF-8 are replaced, where the default handler would
// throw in the middle of a reply.
std::string Dumped(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Reply(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(Dumped(body), "application/json");
}

void Refuse(httplib::Response& response, int status, const std::string& why) {
    Reply(response, status, {{"error", why}});
}

// The value of cookie `name` in a Cookie header, or empty.
std::string CookieValue(const std::string& header, const std::string& name) {
    size_t at = 0;
    while (at < header.size()) {
        // The last pair has no semicolon: find gives npos, and min cuts it to the end of the
        // header.
        const size_t end = std::min(header.find(';', at), header.size());
        std::string pair = header.substr(at, end - at);
        // Browsers separate pairs with "; ", so all but the first start with a space. For a pair
        // of spaces alone the search gives npos and the erase empties it, which the size test
        // below then skips.
        pair.erase(0, pair.find_first_not_of(' '));
        // The '=' must follow the name directly, so looking for "zorqlt_ui_80" does not match
        // "zorqlt_ui_8080=...".
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return "";
}

// A text field of a POST's body; Refused 400 without it.
std::string Text(const nlohmann::json& body, const char* field) {
    const auto found = body.find(field);
    if (found == body.end() || !found->is_string()) {
        throw Refused(400, std::string("the body needs \"") + field + "\" as a text");
    }
    return found->get<std::string>();
}

// The name of an uploaded file, for messages.
std::string FileName(const nlohmann::json& body) {
    const auto name = body.find("name");
    return name != body.end() && name->is_string() && !name->get<std::string>().empty() ? name->get<std::string>()
                                                                                          : "the file";
}

bool IsIpv6(const std::string& address) { return address.find(':') != std::string::npos; }

// rfind with position 0 tests the prefix only, so all of 127.x.x.x counts as loopback.
bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

}  // namespace

void EventHub::Publish(const std::string& name, const std::string& data) {
    {
        std::lock_guard lock(mutex_);
        // Numbers start at 1, so a reader with `seen` 0 has seen nothing. The blank line at the
        // end closes the event for the browser.
        events_.emplace_back(++last_, "event: " + name + "\ndata: " + data + "\n\n");
        // A reader that falls more than kKept events behind loses the oldest ones: after 70
        // events, numbers 7 to 70 are kept, and a reader that had seen 3 continues at 7.
        if (events_.size() > kKept) events_.pop_front();
    }
    changed_.notify_all();
}

std::string EventHub::After(uint64_t& seen, milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The condition is checked before the first wait, so events published since the reader's last
    // call are returned at once, joined into one text.
    changed_.wait_for(lock, wait, [&] { return stopped_ || last_ > seen; });
    std::string text;
    if (stopped_) return text;
    for (const auto& [number, event] : events_) {
        if (number > seen) text += event;
    }
    seen = last_;
    return text;
}

// A new stream starts from this number, so it gets later events and not the backlog.
uint64_t EventHub::Last() {
    std::lock_guard lock(mutex_);
    return last_;
}

void EventHub::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool EventHub::Stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

// The caller holds mutex_. An open stream keeps control without a time limit; without one, control
// lapses when the grace period since the last sign of life is over. With a grace of 10000 ms it is
// still held at 9999 ms and free at 10000 ms. The steady clock keeps changes of the system time
// out of this.
bool Control::HeldLocked() {
    return !holder_.empty() && (holder_streams_ > 0 || std::chrono::steady_clock::now() - holder_seen_ < grace_);
}

std::pair<std::string, bool> Control::Open() {
    std::lock_guard lock(mutex_);
    const std::string session = std::to_string(++opened_) + "-" + RandomHex(8);
    // The name of a session turned away here is not stored, so it cannot gain control later; the
    // page has to open a new session for another try.
    if (HeldLocked()) return {session, false};
    holder_ = session;
    // Release leaves the count as it was, and the old holder's streams no longer count down once
    // holder_ has changed. Without this reset, a holder that released with one stream open would
    // leave a 1 behind, and the new holder would never lapse.
    holder_streams_ = 0;
    holder_seen_ = std::chrono::steady_clock::now();
    return {session, true};
}

bool Control::Controls(const std::string& session) {
    std::lock_guard lock(mutex_);
    if (session.empty() || session != holder_ || !HeldLocked()) return false;
    // Each successful check starts the grace period again, so a page that keeps sending requests
    // stays in control even without a stream.
    holder_seen_ = std::chrono::steady_clock::now();
    return true;
}

void Control::StreamOpened(const std::string& session) {
    std::lock_guard lock(mutex_);
    // This compares the name alone, not HeldLocked: a holder whose grace period has run out
    // regains control by reopening its stream, as long as no other session has taken over.
    if (session.empty() || session != holder_) return;
    ++holder_streams_;
    holder_seen_ = std::chrono::steady_clock::now();
}

void Control::StreamClosed(const std::string& session) {
    std::lock_guard lock(mutex_);
    if (session.empty() || session != holder_) return;
    holder_streams_ = std::max(0, holder_streams_ - 1);
    // The grace period counts from the close of the stream, which gives a reloading or
    // reconnecting page time to come back.
    holder_seen_ = std::chrono::steady_clock::now();
}

bool Control::Present() {
    std::lock_guard lock(mutex_);
    return HeldLocked();
}

void Control::Release(const std::string& session) {
    std::lock_guard lock(mutex_);
    if (!session.empty() && session == holder_) holder_.clear();
}

UiServer::UiServer(DevicePage& page, const UiServerOptions& options)
    : page_(page),
      options_(options),
      server_(std::make_unique<httplib::Server>()),
      token_(RandomHex(16)),
      control_(options.grace) {
    // The server takes ownership of the pool it is handed.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_->set_payload_max_length(kLargestBody);
    // In seconds. An idle connection holds a thread of the pool, so it is let go soon.
    server_->set_keep_alive_timeout(2);
    server_->set_default_headers({{"Cache-Control", "no-store"},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"X-Frame-Options", "DENY"},
                                  {"Referrer-Policy", "no-referrer"},
                                  {"Content-Security-Policy",
                                   "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                                   "connect-src 'self'; frame-ancestors 'none'; form-action 'self'"}});
    // Binding here lets the constructor report a taken port, and makes the actual port known to
    // Url and Admitted before Run listens.
    const int port = options_.port == 0 ? server_->bind_to_any_port(options_.address)
                                        : (server_->bind_to_port(options_.address, options_.port) ? options_.port : -1);
    if (port <= 0) {
        throw std::runtime_error("cannot serve the page on " + options_.address + ":" + std::to_string(options_.port) +
                                 ": the address is not this machine's or the port is taken");
    }
    port_ = static_cast<uint16_t>(port);
    // Browsers share cookies between the ports of one host. The port in the name keeps two of
    // these servers on the same address from overwriting each other's token.
    cookie_ = "zorqlt_ui_" + std::to_string(port_);
    server_->set_pre_routing_handler([this](const Request& request, Response& response) {
        return Admitted(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                           : httplib::Server::HandlerResponse::Handled;
    });
    Routes();
}

UiServer::~UiServer() {
    Stop();
    // A method still running tells this server of its changes: it ends first.
    page_.EndMethod("the page's server ended");
}

std::string UiServer::Url() const {
    const std::string host = IsIpv6(options_.address) ? "[" + options_.address + "]" : options_.address;
    return "http://" + host + ":" + std::to_string(port_) + "/?token=" + token_;
}

bool UiServer::Admitted(const Request& request, Response& response) {
    // The Host names the address served: a page of another site that a DNS
    // answer points at this port is not served.
    const std::string port = ":" + std::to_string(port_);
    const std::string host = request.get_header_value("Host");
    const std::string served = (IsIpv6(options_.address) ? "[" + options_.address + "]" : options_.address) + port;
    if (host != served && !(IsLoopback(options_.address) && host == "localhost" + port)) {
        Refuse(response, 403, "the Host header '" + host + "' does not name this page's address " + served);
        return false;
    }
    // The token: the cookie, a script's bearer header, or the first visit's
    // address (the cookie is set and the token leaves the address bar).
    const std::string bearer = request.get_header_value("Authorization");
    const bool has_token = SameSecret(CookieValue(request.get_header_value("Cookie"), cookie_), token_) ||
                           (bearer.rfind("Bearer ", 0) == 0 && SameSecret(bearer.substr(7), token_));
    if (!has_token) {
        // The token in the address counts only for a GET of "/"; other paths need the cookie or
        // the bearer header. The redirect is itself the answer, so this returns false and no route
        // runs.
        if (request.method == "GET" && request.path == "/" && SameSecret(request.get_param_value("token"), token_)) {
            response.set_header("Set-Cookie", cookie_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
            response.set_redirect("/", 303);
            return false;
        }
        Refuse(response, 401,
               "this page needs its token: open the address zorqlt ui printed (with ?token=...), or send "
               "'Authorization: Bearer TOKEN'");
        return false;
    }
    if (request.method == "GET" || request.method == "HEAD") return true;
    if (request.method != "POST") {
        response.set_header("Allow", "GET, HEAD, POST");
        Refuse(response, 405, "method " + request.method + " is not served here");
        return false;
    }
    // A change: from this page only (no other site's form or script), as JSON.
    const std::string origin = request.get_header_value("Origin");
    if (origin != "http://" + served && !(IsLoopback(options_.address) && origin == "http://localhost" + port)) {
        Refuse(response, 403,
               origin.empty() ? "a POST needs the Origin header of this page (http://" + served + ")"
                              : "a POST from '" + origin + "' is refused: only this page (http://" + served +
                                    ") may change anything");
        return false;
    }
    // A prefix test, so "application/json; charset=utf-8" passes too.
    if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        Refuse(response, 415, "a POST carries a JSON object (Content-Type: application/json)");
        return false;
    }
    return true;  // the body is read after this: each POST route checks it
}

void UiServer::Post(const std::string& path, const PostHandler& handler) {
    // The handler is captured by copy, because the reference given to Post ends long before the
    // first request arrives.
    server_->Post(path, [handler](const Request& request, Response& response) {
        // With exceptions off, a text that does not parse comes back as a discarded value, which
        // the next test answers with 400 together with arrays and plain numbers.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            Refuse(response, 400, "the body is no JSON object");
            return;
        }
        handler(body, response);
    });
}

bool UiServer::InControl(const nlohmann::json& body, Response& response) {
    const auto field = body.find(kSessionField);
    // A missing session, or one that is not a text, becomes empty, which Controls turns down; the
    // page then gets the same 409 as a mere viewer.
    const std::string session = field != body.end() && field->is_string() ? field->get<std::string>() : "";
    if (control_.Controls(session)) return true;
    Refuse(response, 409,
           "another browser session controls the device: this page is a read-only view (it may take control once "
           "that page is closed)");
    return false;
}

void UiServer::Routes() {
    for (const PageFile& file : kPageFiles) {
        const std::string path = std::string(file.path) == "/index.html" ? "/" : file.path;
        // The reference stays valid because kPageFiles lives as long as the program. The size is
        // passed along, so files may contain zero bytes.
        server_->Get(path, [&file](const Request&, Response& response) {
            response.set_content(reinterpret_cast<const char*>(file.data), file.size, file.type);
        });
    }
    server_->Get("/api/identity", [this](const Request&, Response& response) { Reply(response, 200, page_.Identity()); });
    server_->Get("/api/menus", [this](const Request&, Response& response) { Reply(response, 200, page_.MenuNames()); });
    server_->Get("/api/menu", [this](const Request& request, Response& response) {
        const std::string menu = request.has_param("menu") ? request.get_param_value("menu") : "root_menu";
        const std::string language = request.has_param("lang") ? request.get_param_value("lang") : "en";
        try {
            Reply(response, 200, page_.Menu(menu, language));
        } catch (const std::invalid_argument& e) {
            Refuse(response, 404, e.what());
        } catch (const Refused& e) {
            Refuse(response, e.Status(), e.what());
        }
    });
    server_->Get("/api/latest", [this](const Request&, Response& response) { Reply(response, 200, page_.Latest()); });
    server_->Get("/api/trend.svg", [this](const Request&, Response& response) {
        response.set_content(page_.TrendSvg(), "image/svg+xml");
    });
    server_->Get("/api/trend.csv", [this](const Request&, Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"zorqlt-trend.csv\"");
        response.set_content(page_.TrendCsv(), "text/csv; charset=utf-8");
    });
    server_->Get("/api/events", [this](const Request& request, Response& response) {
        {
            std::lock_guard lock(stop_mutex_);
            // Checked and counted under one lock, so two pages arriving together cannot both take
            // the last place. The release callback below gives the place back.
            if (streams_ >= kMostStreams) {
                Refuse(response, 503, "too many pages are open on this device; close one");
                return;
            }
            ++streams_;
        }
        const std::string session = request.get_param_value(kSessionField);
        control_.StreamOpened(session);
        const nlohmann::json latest = page_.Latest();
        // Tells the browser to reconnect 2000 ms after a lost stream. The latest sample follows,
        // so a new page need not wait for the next period.
        std::string first = "retry: 2000\n\n";
        if (!latest.is_null()) first += "event: sample\ndata: " + Dumped(latest) + "\n\n";
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, first, seen = hub_.Last()](size_t, httplib::DataSink& sink) mutable {
                std::string text;
                // `first` is never empty on the first call, because of the retry line; the swap
                // empties it, and later calls wait on the hub.
                text.swap(first);  // the opening, once
                if (text.empty()) text = hub_.After(seen, kKeepAlive);
                // Comes before the keep-alive text, because After also returns empty once stopped.
                // Ending the stream here frees its thread, which the listener waits for when it
                // shuts down.
                if (hub_.Stopped()) {
                    sink.done();
                    return true;
                }
                // A line that starts with a colon is ignored by the browser, but writing it lets a
                // closed connection show as a failed write.
                if (text.empty()) text = ": still here\n\n";
                return sink.write(text.data(), text.size());
            },
            [this, session](bool) {
                control_.StreamClosed(session);
                std::lock_guard lock(stop_mutex_);
                --streams_;
            });
    });
    Post("/api/session", [this](const nlohmann::json&, Response& response) {
        const auto [session, controls] = control_.Open();
        nlohmann::json body = {{"session", session}, {"control", controls}};
        if (!controls) {
            body["message"] = "another browser session controls the device: this page is a read-only view";
        }
        Reply(response, 200, body);
    });
    Post("/api/release", [this](const nlohmann::json& body, Response& response) {
        const auto field = body.find(kSessionField);
        // A page that goes while its method runs keeps control for the grace
        // period: the method is abandoned only once that has passed.
        if (field != body.end() && field->is_string() && !page_.MethodRunning()) {
            control_.Release(field->get<std::string>());
        }
        Reply(response, 200, nlohmann::json::object());
    });
    server_->Get("/api/method", [this](const Request& request, Response& response) {
        // The controlling page's look at its method keeps it present.
        control_.Controls(request.get_param_value(kSessionField));
        Reply(response, 200, page_.MethodState());
    });
    // What changes the device: the library's services, after the guards and
    // the control check; their refusals and reports as JSON.
    const auto changed = [this] { hub_.Publish("method", Dumped(page_.MethodState())); };
    ControlPost("/api/write", [this](const nlohmann::json& body) {
        return page_.Write(Text(body, "variable"), Text(body, "value"));
    });
    ControlPost("/api/method/start", [this, changed](const nlohmann::json& body) {
        return page_.StartMethod(Text(body, "method"), changed);
    });
    ControlPost("/api/method/answer", [this](const nlohmann::json& body) {
        const auto id = body.find("id");
        // JSON integers from 0 up parse as unsigned; -1, 1.0 and "1" are refused with 400.
        if (id == body.end() || !id->is_number_unsigned()) throw Refused(400, "the answer needs the prompt's \"id\"");
        hartcomps::PromptAnswer answer;
        answer.cancel = body.value("cancel", false);
        const auto choice = body.find("choice");
        if (choice != body.end()) {
            if (!choice->is_number_integer()) throw Refused(400, "\"choice\" is the index of an option");
            answer.choice = choice->get<int32_t>();
        }
        const auto value = body.find("value");
        if (value != body.end()) answer.value = Text(body, "value");
        page_.AnswerPrompt(id->get<uint64_t>(), answer);
        return page_.MethodState();
    });
    ControlPost("/api/method/cancel", [this](const nlohmann::json&) {
        page_.CancelMethod();
        return page_.MethodState();
    });
    ControlPost("/api/configuration/save", [this](const nlohmann::json&) { return page_.SaveConfiguration(); });
    ControlPost("/api/configuration/diff", [this](const nlohmann::json& body) {
        return page_.CompareConfiguration(Text(body, "text"), FileName(body));
    });
    ControlPost("/api/configuration/load", [this](const nlohmann::json& body) {
        const bool force = body.value("force", false);
        // Loading takes two requests: without "confirm" the answer is the plan and
        // LoadConfiguration is not reached; the second request sends the text again with the
        // variables the page was shown.
        if (!body.value("confirm", false)) return page_.PlanConfigurationLoad(Text(body, "text"), FileName(body), force);
        const auto expect = body.find("expect");
        if (expect == body.end() || !expect->is_array() ||
            !std::all_of(expect->begin(), expect->end(), [](const auto& v) { return v.is_string(); })) {
            throw Refused(400, "a confirmed load names the plan's variables it was shown in \"expect\"");
        }
        return page_.LoadConfiguration(Text(body, "text"), FileName(body), force,
                                       expect->get<std::vector<std::string>>());
    });
}

void UiServer::ControlPost(const std::string& path, const ControlHandler& handler) {
    Post(path, [this, handler](const nlohmann::json& body, Response& response) {
        // Control is checked before the handler runs, so a viewer's request has no effect on the
        // device.
        if (!InControl(body, response)) return;
        try {
            // Refused is caught ahead of the general case, so its own status reaches the page;
            // other exceptions become a 500.
            Reply(response, 200, handler(body));
        } catch (const Refused& e) {
            Refuse(response, e.Status(), e.what());
        } catch (const std::exception& e) {
            Refuse(response, 500, std::string("the host failed: ") + e.what());
        }
    });
}

void UiServer::Sample() {
    std::string identity;
    auto next = std::chrono::system_clock::now();
    for (;;) {
        const nlohmann::json sample = page_.Sample(std::chrono::system_clock::now());
        if (!sample.is_null()) hub_.Publish("sample", Dumped(sample));
        // Nobody answers a method whose page has gone for the grace period:
        // its abort path runs unattended.
        if (page_.MethodRunning() && !control_.Present()) {
            page_.AbandonMethod("the page that ran it was gone for " +
                                std::to_string(options_.grace.count()) + " ms");
        }
        const std::string now_identity = Dumped(page_.Identity());
        // The text starts empty, so the first pass always publishes the identity; later passes do
        // so only when it has changed.
        if (now_identity != identity) hub_.Publish("identity", now_identity);
        identity = now_identity;
        next += page_.Period();
        const auto now = std::chrono::system_clock::now();
        // With a period of 1000 ms, a pass that takes 300 ms is followed by the next at 1000 ms;
        // one that takes 2500 ms is followed at once, and the schedule continues from there.
        if (next < now) next = now;  // a slow sample skips the times it missed
        std::unique_lock lock(stop_mutex_);
        // The wait releases the lock, and Stop cuts it short, so ending does not have to wait for
        // a long period to pass.
        if (stop_changed_.wait_until(lock, next, [this] { return stopping_; })) return;
    }
}

void UiServer::Run() {
    std::thread sampler([this] { Sample(); });
    {
        std::unique_lock lock(stop_mutex_);
        if (!stopping_) {
            // Listening blocks until the server stops. Holding the lock through it would block
            // Stop, the sampler's wait and the stream counter.
            lock.unlock();
            server_->listen_after_bind();
        }
    }
    // Listening can also end without a call to Stop. The sampler leaves its loop only when
    // stopping_ is set, so without this the join could wait forever.
    Stop();
    sampler.join();
}

void UiServer::Stop() {
    {
        std::lock_guard lock(stop_mutex_);
        // Set under the lock, so the sampler cannot miss it between testing the flag and falling
        // asleep. Nothing sets it back: a stopped server does not run again, and repeated calls
        // are harmless.
        stopping_ = true;
    }
    stop_changed_.notify_all();
    hub_.Stop();
    server_->stop();
}

}  // namespace ui
