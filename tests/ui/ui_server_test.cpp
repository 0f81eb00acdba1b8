// The web page's server as a browser or another site meets it: the program
// started on loopback, plain HTTP requests, every refusal of its guards.
#include <gtest/gtest.h>

#if ZORQLT_UI

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "link_support.h"
#include "test_support.h"

namespace {

using nlohmann::json;

// `zorqlt ui` on a free port, with its address and token from its first line.
struct UiProcess {
    explicit UiProcess(std::vector<std::string> more = {})
        : child([&] {
              std::vector<std::string> args = {ZORQLT_BINARY, "ui", "--no-browser", "--period", "100ms"};
              args.insert(args.end(), more.begin(), more.end());
              return args;
          }(),
                true) {
        first_line = child.NextLine();
        std::smatch match;
        if (std::regex_match(first_line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))"))) {
            port = std::stoi(match[1]);
            token = match[2];
        }
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string Origin() const { return "http://" + Host(); }
    httplib::Headers Bearer() const { return {{"Authorization", "Bearer " + token}}; }
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        return client;
    }
    // A POST as the page sends it, with other headers where given.
    httplib::Result Post(const std::string& path, const json& body, httplib::Headers headers = {}) const {
        headers.emplace("Authorization", "Bearer " + token);
        if (!headers.count("Origin")) headers.emplace("Origin", Origin());
        return Client().Post(path, headers, body.dump(), "application/json");
    }

    testing_support::Child child;
    std::string first_line;
    int port = 0;
    std::string token;
};

bool HasCorsHeader(const httplib::Response& response) {
    for (const auto& [name, value] : response.headers) {
        if (name.rfind("Access-Control-", 0) == 0) return true;
    }
    return false;
}

TEST(UiServer, PrintsItsAddressWithATokenAndEndsOnSigterm) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << "first line: " << ui.first_line;
    auto identity = ui.Client().Get("/api/identity", ui.Bearer());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->status, 200);
    EXPECT_EQ(json::parse(identity->body).value("device", ""), "Quelta Duzo. I / Rondel / V2.10");
    EXPECT_EQ(ui.child.Stop(SIGTERM), std::optional<int>(0));
}

TEST(UiServer, TheFirstVisitSetsTheCookieAndTheCookieServesThePage) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    auto first = ui.Client().Get("/?token=" + ui.token);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");
    const std::string cookie = first->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    auto page = ui.Client().Get("/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script src=\"/page.js\""), std::string::npos);
}

// Each request that must not pass, and the status it gets; none carries CORS headers.
TEST(UiServer, RefusesRequestsWithoutTokenFromAnotherHostOrSite) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const std::string other_port = "127.0.0.1:" + std::to_string(ui.port + 1);
    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
    };
    const std::vector<Case> cases = {
        {"no token", [&] { return ui.Client().Get("/api/identity"); }, 401},
        {"no token for the page", [&] { return ui.Client().Get("/"); }, 401},
        {"a wrong token", [&] { return ui.Client().Get("/api/identity", {{"Authorization", "Bearer 0123"}}); }, 401},
        {"a wrong token in the address", [&] { return ui.Client().Get("/?token=0123456789abcdef0123456789abcdef"); },
         401},
        {"a rebound host name",
         [&] {
             return ui.Client().Get("/api/identity",
                                    {{"Authorization", "Bearer " + ui.token}, {"Host", "evil.example:" + std::to_string(ui.port)}});
         },
         403},
        {"another port", [&] { return ui.Client().Get("/api/identity", {{"Authorization", "Bearer " + ui.token}, {"Host", other_port}}); },
         403},
        {"a cross-site POST", [&] { return ui.Post("/api/session", json::object(), {{"Origin", "http://evil.example"}}); }, 403},
        {"a POST without Origin",
         [&] {
             return ui.Client().Post("/api/session", {{"Authorization", "Bearer " + ui.token}}, "{}", "application/json");
         },
         403},
        {"a form POST",
         [&] {
             return ui.Client().Post("/api/session", {{"Authorization", "Bearer " + ui.token}, {"Origin", ui.Origin()}},
                                     "session=1", "application/x-www-form-urlencoded");
         },
         415},
        {"a POST that is no JSON object",
         [&] {
             return ui.Client().Post("/api/session", {{"Authorization", "Bearer " + ui.token}, {"Origin", ui.Origin()}},
                                     "[1,", "application/json");
         },
         400},
        {"a PUT", [&] { return ui.Client().Put("/api/session", ui.Bearer(), "{}", "application/json"); }, 405},
        {"a CORS preflight",
         [&] {
             return ui.Client().Options("/api/session", {{"Authorization", "Bearer " + ui.token},
                                                         {"Origin", "http://evil.example"},
                                                         {"Access-Control-Request-Method", "POST"}});
         },
         405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = c.send();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        EXPECT_FALSE(HasCorsHeader(*result));
        if (c.status != 405) {
            EXPECT_FALSE(json::parse(result->body, nullptr, false).value("error", "").empty()) << result->body;
        }
    }
    auto allowed = ui.Client().Get("/api/menus", ui.Bearer());
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_FALSE(HasCorsHeader(*allowed));
}

// One session controls the device; a second one gets a read-only view and its
// changes are refused; the controlling one reaches the (not yet joined) service.
TEST(UiServer, OneBrowserSessionControlsTheDevice) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const auto first = ui.Post("/api/session", json::object());
    const auto second = ui.Post("/api/session", json::object());
    ASSERT_TRUE(first && second);
    const json a = json::parse(first->body), b = json::parse(second->body);
    EXPECT_TRUE(a.value("control", false));
    EXPECT_FALSE(b.value("control", true));
    EXPECT_NE(b.value("message", "").find("read-only"), std::string::npos) << b;

    const json write = {{"variable", "tag"}, {"value", "TT-1"}};
    const auto refused = ui.Post("/api/write", {{"session", b["session"]}, {"variable", "tag"}, {"value", "X"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    EXPECT_NE(json::parse(refused->body).value("error", "").find("another browser session controls"), std::string::npos);
    const auto controlling = ui.Post("/api/write", {{"session", a["session"]}, {"variable", "tag"}, {"value", "X"}});
    ASSERT_TRUE(controlling);
    EXPECT_EQ(controlling->status, 501) << controlling->body;

    // Released, control goes to the next session that asks.
    ASSERT_TRUE(ui.Post("/api/release", {{"session", a["session"]}}));
    const auto third = ui.Post("/api/session", json::object());
    ASSERT_TRUE(third);
    EXPECT_TRUE(json::parse(third->body).value("control", false));
}

TEST(UiServer, ServesTheMenuTreeInEachLanguageAndTheTrend) {
    UiProcess ui({"--device", "v_zellkonstante=2.5"});
    ASSERT_NE(ui.port, 0) << ui.first_line;
    std::set<std::string> labels;
    for (const char* language : {"en", "de", "fr", "kt"}) {
        SCOPED_TRACE(language);
        const auto menu = ui.Client().Get(std::string("/api/menu?menu=root_menu&lang=") + language, ui.Bearer());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->status, 200) << menu->body;
        const json entries = json::parse(menu->body)["entries"];
        bool found = false;
        for (const auto& entry : entries) {
            if (entry["name"] != "v_zellkonstante") continue;
            found = true;
            EXPECT_EQ(entry["value"].get<std::string>().substr(0, 3), "2.5") << entry;
            EXPECT_FALSE(entry["unit"].get<std::string>().empty()) << entry;
            labels.insert(entry["label"].get<std::string>());
        }
        EXPECT_TRUE(found);
    }
    EXPECT_GE(labels.size(), 2u);  // not all in English
    const auto unknown = ui.Client().Get("/api/menu?menu=root_menux", ui.Bearer());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_NE(unknown->body.find("root_menu"), std::string::npos);  // did you mean

    // The trend gains samples: the chart says how many it draws.
    int points = 0;
    for (int i = 0; i < 100 && points < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto svg = ui.Client().Get("/api/trend.svg", ui.Bearer());
        ASSERT_TRUE(svg);
        std::smatch match;
        if (std::regex_search(svg->body, match, std::regex(R"re(data-points="(\d+)")re"))) points = std::stoi(match[1]);
    }
    EXPECT_GE(points, 3);
    const auto csv = ui.Client().Get("/api/trend.csv", ui.Bearer());
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->body.rfind("time,v_measured_parameter [", 0), 0u) << csv->body.substr(0, 80);
    EXPECT_NE(csv->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
}

TEST(UiServer, BadUsageServesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"ui", "extra"}, {"ui", "--port", "70000"}, {"ui", "--bind", "nowhere"}, {"ui", "--bind", "0.0.0.0"},
        {"ui", "--count", "3"},
    };
    for (const auto& args : cases) {
        const auto result = testing_support::RunCli(args);
        EXPECT_EQ(result.status, 2) << args.back() << ": " << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace

#else

TEST(UiServer, NotInThisBuild) { GTEST_SKIP() << "built without the web page (cpp-httplib)"; }

#endif
