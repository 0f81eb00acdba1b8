// The web page's HTTP server: the page's files, the device's JSON, the live
// view as Server-Sent Events, and the guards of a page that can change an
// instrument: a one-time token on every request (a cookie after the first
// visit, a bearer header for scripts), a Host header that names the address
// served, changes only as same-origin POSTs with a JSON body, no CORS, and
// one browser session at a time in control of the device.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device_page.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ui {

// The newest events for the page's streams, numbered; readers wait for the
// next one.
class EventHub {
public:
    // An event: its name and its JSON data, one line.
    void Publish(const std::string& name, const std::string& data);
    // The events after `seen` (and `seen` moved on), waiting up to `wait`
    // for one; empty after the wait or once stopped.
    std::string After(uint64_t& seen, std::chrono::milliseconds wait);
    uint64_t Last();
    void Stop();
    bool Stopped();

private:
    static constexpr size_t kKept = 64;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<uint64_t, std::string>> events_;
    uint64_t last_ = 0;
    bool stopped_ = false;
};

// Which browser session controls the device. A session holds control while
// its event stream is open and for a grace period after it closed.
class Control {
public:
    explicit Control(std::chrono::milliseconds grace) : grace_(grace) {}
    // A new session; true when it takes control (nobody holds it).
    std::pair<std::string, bool> Open();
    bool Controls(const std::string& session);
    void StreamOpened(const std::string& session);
    void StreamClosed(const std::string& session);
    void Release(const std::string& session);
    // The controlling session is there (its stream open, or seen within the grace period).
    bool Present();

private:
    bool HeldLocked();
    std::mutex mutex_;
    std::chrono::milliseconds grace_;
    std::string holder_;
    int holder_streams_ = 0;
    std::chrono::steady_clock::time_point holder_seen_{};
    uint64_t opened_ = 0;
};

struct UiServerOptions {
    std::string address = "127.0.0.1";  // where the page is served
    uint16_t port = 0;                   // 0: a free one
    std::chrono::milliseconds grace{10000};  // control kept after the controlling page is gone
};

class UiServer {
public:
    // Binds the address; std::runtime_error when it cannot.
    UiServer(DevicePage& page, const UiServerOptions& options);
    ~UiServer();

    uint16_t Port() const { return port_; }
    // The page's address with the token, for the user.
    std::string Url() const;
    // The token, for tests and scripts.
    const std::string& Token() const { return token_; }

    // Serves and samples the device until Stop().
    void Run();
    // Ends Run() from any thread.
    void Stop();

private:
    using Request = httplib::Request;
    using Response = httplib::Response;
    // False (and the refusal in `response`) for a request that may not pass.
    bool Admitted(const Request& request, Response& response);
    void Routes();
    void Sample();
    // A POST route; its body a JSON object (else 400).
    using PostHandler = std::function<void(const nlohmann::json& body, Response& response)>;
    void Post(const std::string& path, const PostHandler& handler);
    // A POST route of the controlling session; the handler's JSON, or the
    // refusal it throws.
    using ControlHandler = std::function<nlohmann::json(const nlohmann::json& body)>;
    void ControlPost(const std::string& path, const ControlHandler& handler);
    // The body names the controlling session; else false and the refusal.
    bool InControl(const nlohmann::json& body, Response& response);

    DevicePage& page_;
    UiServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    uint16_t port_ = 0;
    std::string token_;
    std::string cookie_;  // the token cookie's name
    EventHub hub_;
    Control control_;
    std::mutex stop_mutex_;
    std::condition_variable stop_changed_;
    bool stopping_ = false;
    int streams_ = 0;  // open event streams
};

}  // namespace ui
