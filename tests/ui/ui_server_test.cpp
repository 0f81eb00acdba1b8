// The web page's server as a browser or another site meets it: the program
// started on loopback, plain HTTP requests, every refusal of its guards.
#include <gtest/gtest.h>

#if ZORQLT_UI

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "link_support.h"
#include "test_support.h"
#include "ui_command.h"
#include "write_refusals.h"

namespace {

using nlohmann::json;

// `zorqlt ui` on a free port, with its address and token from its first line.
struct UiProcess {
    // Options in `more` follow the fixed ones on the command line, so a test can add device state
    // or a grace period. `errors` names where the child's error output goes; the SIGTERM test
    // passes a file and reads it back afterwards.
    explicit UiProcess(std::vector<std::string> more = {}, const std::string& errors = "/dev/null")
        : child([&] {
              std::vector<std::string> args = {ZORQLT_BINARY, "ui", "--no-browser", "--period", "100ms"};
              args.insert(args.end(), more.begin(), more.end());
              return args;
          }(),
                true, errors) {
        // The whole first line must match: the loopback address, a port and a token of exactly 32
        // lowercase hex digits. On any other line `port` stays 0 and `token` empty. A constructor
        // cannot use ASSERT, so the tests check `port` themselves before sending anything and
        // print `first_line` when it is 0.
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
    // Each call makes a new client, so no connection or header carries over from one request to
    // the next and each test states what it sends. The timeouts turn a server that hangs into an
    // empty result, which is why callers test the result before they read its status.
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        return client;
    }
    // A POST as the page sends it, with other headers where given.
    httplib::Result Post(const std::string& path, const json& body, httplib::Headers headers = {}) const {
        // Headers form a multimap, so emplace adds an entry and replaces none. The token is
        // therefore added on top of whatever the caller gives; a request without a token has to go
        // through Client() directly.
        headers.emplace("Authorization", "Bearer " + token);
        // Only an absent Origin is filled in with the server's own, so a cross-site case can pass
        // a foreign one and keep it.
        if (!headers.count("Origin")) headers.emplace("Origin", Origin());
        return Client().Post(path, headers, body.dump(), "application/json");
    }

    // A new browser session; its name ("" when refused).
    std::string Session() const {
        // A read-only session is also answered with 200 and a name. A name that is not empty
        // therefore does not prove control; control goes to the session opened first.
        const auto opened = Post("/api/session", json::object());
        return opened && opened->status == 200 ? json::parse(opened->body).value("session", "") : "";
    }
    // A POST of `session`.
    httplib::Result Act(const std::string& session, const std::string& path, json body = json::object()) const {
        // `body` is a copy, and the assignment replaces a session already in it. The refusal table
        // relies on this: it passes a body naming the controlling session and sends it as the
        // second one.
        body["session"] = session;
        return Post(path, body);
    }
    // Gives a null value when the request fails or is refused, so callers check is_object() where
    // that can happen. An empty `session` asks for the state without naming a page that is
    // present.
    json MethodState(const std::string& session) const {
        const auto state = Client().Get("/api/method?session=" + session, Bearer());
        return state && state->status == 200 ? json::parse(state->body) : json();
    }

    testing_support::Child child;
    std::string first_line;
    // 0 means that the first line was not understood and nothing can be sent.
    int port = 0;
    std::string token;
};

bool HasCorsHeader(const httplib::Response& response) {
    for (const auto& [name, value] : response.headers) {
        // rfind with position 0 can match only at the start of the name, so this is a prefix test:
        // Access-Control-Allow-Origin counts, a name with that text further on does not.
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
    // Comparing with an optional holding 0 demands a normal exit with status 0; an empty optional
    // fails as well.
    EXPECT_EQ(ui.child.Stop(SIGTERM), std::optional<int>(0));
}

TEST(UiServer, TheFirstVisitSetsTheCookieAndTheCookieServesThePage) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    // The client does not follow redirects unless told to, so the 303 itself and its cookie can be
    // examined here.
    auto first = ui.Client().Get("/?token=" + ui.token);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");
    const std::string cookie = first->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    // Only the part before the first ';' goes back, as a browser would send it: from "name=value;
    // HttpOnly" that is "name=value". The request has no Authorization header, so the cookie alone
    // must open the page.
    auto page = ui.Client().Get("/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script src=\"/page.js\""), std::string::npos);
}

// Each request that must not pass, and the status it gets; none carries CORS headers.
TEST(UiServer, RefusesRequestsWithoutTokenFromAnotherHostOrSite) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    // Same address, neighbouring port: the Host check has to compare the port too, not just the
    // name.
    const std::string other_port = "127.0.0.1:" + std::to_string(ui.port + 1);
    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
    };
    // Each case keeps the rest of the request valid where it can, so that the status points to the
    // one guard meant. The lambdas hold `ui` by reference and are called while it is alive.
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
             // Sent through Client() because Post() would add the Origin whose absence is tested.
             return ui.Client().Post("/api/session", {{"Authorization", "Bearer " + ui.token}}, "{}", "application/json");
         },
         403},
        {"a form POST",
         [&] {
             // Token and Origin are right, so the content type is the only thing left to refuse.
             // Post() could not send this, as it fixes the type to JSON.
             return ui.Client().Post("/api/session", {{"Authorization", "Bearer " + ui.token}, {"Origin", ui.Origin()}},
                                     "session=1", "application/x-www-form-urlencoded");
         },
         415},
        {"a POST that is no JSON object",
         [&] {
             // All headers are valid here, and the body breaks off in the middle of an array, so
             // the refusal must come from reading the body.
             return ui.Client().Post("/api/session", {{"Authorization", "Bearer " + ui.token}, {"Origin", ui.Origin()}},
                                     "[1,", "application/json");
         },
         400},
        {"a PUT", [&] { return ui.Client().Put("/api/session", ui.Bearer(), "{}", "application/json"); }, 405},
        {"a CORS preflight",
         [&] {
             // The token is valid, yet the preflight must get neither permission nor CORS headers:
             // without them a browser does not send the cross-site request that it asks about.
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
        // Refusals by the request's method (405) are exempt from carrying a JSON error text; the
        // other refusals must explain themselves.
        if (c.status != 405) {
            EXPECT_FALSE(json::parse(result->body, nullptr, false).value("error", "").empty()) << result->body;
        }
    }
    // The counterpart of the refusals: a proper request passes, and even its answer carries no
    // CORS header, so a page of another origin cannot read it.
    auto allowed = ui.Client().Get("/api/menus", ui.Bearer());
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_FALSE(HasCorsHeader(*allowed));
}

// One session controls the device; a second one gets a read-only view and its
// changes are refused; the controlling one writes.
TEST(UiServer, OneBrowserSessionControlsTheDevice) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const auto first = ui.Post("/api/session", json::object());
    const auto second = ui.Post("/api/session", json::object());
    ASSERT_TRUE(first && second);
    const json a = json::parse(first->body), b = json::parse(second->body);
    // The defaults are the opposite of what is expected, here and below: if the key were absent,
    // value() would return the wrong answer and the check would fail.
    EXPECT_TRUE(a.value("control", false));
    EXPECT_FALSE(b.value("control", true));
    EXPECT_NE(b.value("message", "").find("read-only"), std::string::npos) << b;

    const json write = {{"variable", "tag"}, {"value", "TT-1"}};
    const auto refused = ui.Post("/api/write", {{"session", b["session"]}, {"variable", "tag"}, {"value", "X"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    EXPECT_NE(json::parse(refused->body).value("error", "").find("another browser session controls"), std::string::npos);
    // The same variable and value as in the refused write, so the session is the only difference
    // between 409 and 200.
    const auto controlling = ui.Post("/api/write", {{"session", a["session"]}, {"variable", "tag"}, {"value", "X"}});
    ASSERT_TRUE(controlling);
    EXPECT_EQ(controlling->status, 200) << controlling->body;
    EXPECT_TRUE(json::parse(controlling->body).value("taken", false)) << controlling->body;

    // Released, control goes to the next session that asks.
    ASSERT_TRUE(ui.Post("/api/release", {{"session", a["session"]}}));
    const auto third = ui.Post("/api/session", json::object());
    ASSERT_TRUE(third);
    EXPECT_TRUE(json::parse(third->body).value("control", false));
}

TEST(UiServer, ServesTheMenuTreeInEachLanguageAndTheTrend) {
    // The cell constant gets a known start value, so that the menu's entry can be recognised in
    // each language by name and number.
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
            // Only the first three characters are compared, so the number of decimals shown does
            // not matter: "2.5" and "2.5000" both pass.
            EXPECT_EQ(entry["value"].get<std::string>().substr(0, 3), "2.5") << entry;
            EXPECT_FALSE(entry["unit"].get<std::string>().empty()) << entry;
            // The set keeps distinct labels. If the four languages gave the same text it would
            // hold one entry, so a size of two or more proves that at least one label is
            // translated.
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
    // Samples arrive over time, so the chart is fetched every 50 ms until it reports three points,
    // for at most 100 looks, or about 5 s plus the requests. A chart without the attribute leaves
    // `points` as it was.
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
    // rfind with position 0 anchors the check to the start: the header must open with the time
    // column, then the variable followed by its unit in brackets.
    EXPECT_EQ(csv->body.rfind("time,v_measured_parameter [", 0), 0u) << csv->body.substr(0, 80);
    EXPECT_NE(csv->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
}

// The changes of the page refuse what the page's guards refuse: no token, a
// wrong Host, a cross-site POST, a session that does not control the device.
TEST(UiServer, EveryChangeIsRefusedWithoutTokenFromAnotherSiteOrSession) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    // The order matters: the session opened first gets control, the second only a view. Swapping
    // these lines would turn the expected 409 of the second session around.
    const std::string controlling = ui.Session();
    const std::string second = ui.Session();
    ASSERT_FALSE(controlling.empty());
    const char* const routes[] = {"/api/write",           "/api/method/start",      "/api/method/answer",
                                  "/api/method/cancel",   "/api/configuration/save", "/api/configuration/diff",
                                  "/api/configuration/load"};
    struct Refusal {
        const char* what;
        std::function<httplib::Result(const std::string& path)> send;
        int status;
    };
    // One body serves all the routes, with fields for a write and for a method start. It has no
    // configuration text and no prompt id, so the expected statuses also show that token, site and
    // session are checked before a route looks at its own fields.
    const json body = {{"session", controlling}, {"variable", "tag"}, {"value", "X"}, {"method", "m_zellkonstante"}};
    const std::vector<Refusal> refusals = {
        {"no token",
         [&](const std::string& path) {
             return ui.Client().Post(path, {{"Origin", ui.Origin()}}, body.dump(), "application/json");
         },
         401},
        {"a cross-site POST",
         [&](const std::string& path) { return ui.Post(path, body, {{"Origin", "http://evil.example"}}); }, 403},
        {"a rebound host name",
         [&](const std::string& path) {
             return ui.Post(path, body, {{"Host", "evil.example:" + std::to_string(ui.port)}});
         },
         403},
        {"a second session", [&](const std::string& path) { return ui.Act(second, path, body); }, 409},
        {"no session", [&](const std::string& path) { return ui.Post(path, {{"variable", "tag"}}); }, 409},
    };
    // Seven routes times five refusals make 35 requests to one program. None may change anything,
    // or the check of the tag at the end fails.
    for (const char* route : routes) {
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(std::string(route) + ": " + refusal.what);
            const auto result = refusal.send(route);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, refusal.status) << result->body;
            EXPECT_FALSE(HasCorsHeader(*result));
        }
    }
    // Nothing of it reached the device: the tag is as it was.
    const auto identity = ui.Client().Get("/api/identity", ui.Bearer());
    ASSERT_TRUE(identity);
    // "X" is searched with its quotes, as a whole JSON string, so an X inside another text does
    // not count.
    EXPECT_EQ(identity->body.find("\"X\""), std::string::npos) << identity->body;
}

// The write refusals of the command line, through the page: the host's
// refusals before anything is sent, the device's in the report.
TEST(UiServer, WriteRefusalsAreTheCommandLines) {
    // Cases with equal start options share one program, which saves starting one per case. The
    // table's twelve cases give three groups: ten without options, one with --no-limits and one
    // with write protection. Cases of a group run in table order on the same device, so a new case
    // must not rely on a value that an earlier one may have changed.
    std::map<std::vector<std::string>, std::vector<testing_support::WriteRefusalCase>> by_start;
    for (const auto& c : testing_support::WriteRefusals()) by_start[c.start].push_back(c);
    for (const auto& [start, cases] : by_start) {
        UiProcess ui(start);
        ASSERT_NE(ui.port, 0) << ui.first_line;
        const std::string session = ui.Session();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto written = ui.Act(session, "/api/write", {{"variable", c.variable}, {"value", c.value}});
            ASSERT_TRUE(written);
            const json answer = json::parse(written->body, nullptr, false);
            // A refusal by the host is an error status with the reason in `error`. The table's
            // `holds` has no meaning for it, hence the continue.
            if (c.by_host) {
                EXPECT_TRUE(written->status == 422 || written->status == 404) << written->body;
                EXPECT_NE(answer.value("error", "").find(c.says), std::string::npos) << written->body;
                continue;
            }
            // A refusal or change by the device is no HTTP error: the request was carried out, so
            // the status is 200 and the report says that the value was not taken as sent.
            ASSERT_EQ(written->status, 200) << written->body;
            EXPECT_FALSE(answer.value("taken", true));
            // The device's reason may stand in `error` or in `note`, so both are joined before the
            // search.
            EXPECT_NE((answer.value("error", "") + answer.value("note", "")).find(c.says), std::string::npos)
                << written->body;
            // `holds` is the value read back: after 2.55 is sent to v_pv_damping the report must
            // show "2.5". With nullptr the value could not be read back, and the page must say
            // null and not repeat the value sent.
            if (c.holds) {
                EXPECT_NE(answer["value"].get<std::string>().find(c.holds), std::string::npos) << written->body;
            } else {
                EXPECT_TRUE(answer["value"].is_null()) << written->body;
            }
        }
    }
}

TEST(UiServer, AWriteTakenIsReportedWithItsUnit) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const std::string session = ui.Session();
    const auto written = ui.Act(session, "/api/write", {{"variable", "v_zellkonstante"}, {"value", "2.5"}});
    ASSERT_TRUE(written);
    ASSERT_EQ(written->status, 200) << written->body;
    const json report = json::parse(written->body);
    EXPECT_TRUE(report.value("taken", false)) << report;
    // Value and unit are separate fields here, unlike in a configuration's comparison, where they
    // come as one text such as "7 s".
    EXPECT_EQ(report.value("value", "").substr(0, 3), "2.5") << report;
    EXPECT_EQ(report.value("unit", ""), "1/cm") << report;
    EXPECT_EQ(report.value("label", ""), "Cell constant (v_zellkonstante)") << report;
}

// Answers the method's prompts in turn from `answers` ("ok", "cancel", an
// option's index or a value) until it ends; its last state. Looks every 20 ms
// for at most 30 s.
json AnswerMethod(const UiProcess& ui, const std::string& session, const std::vector<std::string>& answers,
                  std::vector<json>* prompts = nullptr) {
    size_t next = 0;
    // The highest prompt id answered so far. Ids have to grow from 1 for the comparison below to
    // work.
    uint64_t answered = 0;
    json state;
    for (int look = 0; look < 1500; ++look) {
        state = ui.MethodState(session);
        // A state that could not be fetched also ends the wait, as does one without `running`; the
        // caller's checks on the result then fail instead of waiting out the time.
        if (!state.is_object() || !state.value("running", false)) return state;
        const json& prompt = state["prompt"];
        // The same prompt is seen again on later looks until the method moves on. Requiring a
        // greater id answers it once and keeps the answers in step with the prompts.
        if (prompt.is_object() && prompt.value("answerable", false) && prompt["id"].get<uint64_t>() > answered) {
            answered = prompt["id"].get<uint64_t>();
            if (prompts) prompts->push_back(prompt);
            // Answers are matched to prompts by position alone. When they run out the method is
            // cancelled, so an unexpected extra prompt brings it to an end and does not leave it
            // waiting.
            const std::string token = next < answers.size() ? answers[next++] : "cancel";
            json answer = {{"id", answered}};
            if (token == "cancel") {
                answer["cancel"] = true;
            } else if (prompt["kind"] == "select") {
                // The answer must be a number here: "ok" at a selection would make stoi throw. At
                // a prompt that is neither a selection nor an entry, the id alone is sent as the
                // acknowledgement.
                answer["choice"] = std::stoi(token);
            } else if (prompt["kind"] == "enter") {
                answer["value"] = token;
            }
            const auto sent = ui.Act(session, "/api/method/answer", answer);
            // A timed wait may have ended by itself before its answer came.
            EXPECT_TRUE(sent && (sent->status == 200 || prompt["kind"] == "delay")) << (sent ? sent->body : "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the method did not end: " << state;
    return state;
}

// Uses EXPECT because ASSERT works only in functions that return void. With no answer at all the
// result is null, and a body that is not JSON gives a discarded value.
json StartMethod(const UiProcess& ui, const std::string& session, const std::string& method) {
    const auto started = ui.Act(session, "/api/method/start", {{"method", method}});
    EXPECT_TRUE(started && started->status == 200) << (started ? started->body : "no answer");
    return started ? json::parse(started->body, nullptr, false) : json();
}

TEST(UiServer, AMethodRunsThroughItsDialogsToItsEnd) {
    UiProcess ui({"--device", "process_conductivity=13.5"});
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const std::string session = ui.Session();
    const json started = StartMethod(ui, session, "m_remote_calibration");
    EXPECT_TRUE(started.value("running", false)) << started;
    // While it runs the device is the method's.
    const auto busy = ui.Act(session, "/api/write", {{"variable", "tag"}, {"value", "X"}});
    ASSERT_TRUE(busy);
    // The refused session is the one in control, so this 409 comes from the running method and not
    // from the session check.
    EXPECT_EQ(busy->status, 409) << busy->body;
    std::vector<json> prompts;
    // The ten answers follow the order of the method's dialogs; if a dialog is added or removed,
    // the answers after it no longer fit.
    const json end = AnswerMethod(ui, session, {"1", "1", "2.0", "12.88", "1", "ok", "1", "ok", "0", "ok"}, &prompts);
    EXPECT_EQ(end["end"].value("end", ""), "completed") << end;
    EXPECT_NE(end["end"].value("analyser", "").find("following the measurement"), std::string::npos) << end;
    EXPECT_NE(end.dump().find("Successful end of calibration"), std::string::npos) << end;
    // A value entry shows the limits of the variable entered.
    const auto entry = std::find_if(prompts.begin(), prompts.end(), [](const json& p) { return p["kind"] == "enter"; });
    // The first entry prompt is the one examined. The iterator has to be checked before it is
    // read, since a run without an entry would give end().
    ASSERT_NE(entry, prompts.end());
    EXPECT_EQ(entry->value("text", ""), "TC solution") << *entry;
    EXPECT_EQ(entry->value("limits", ""), "from 0 to 10 %/K") << *entry;
    // An answer that does not fit, and one to a prompt that waits no more, are refused.
    const auto late = ui.Act(session, "/api/method/answer", {{"id", 1}});
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 409) << late->body;
}

// A method ends on the page as it ends at the command line: the same end and reason.
TEST(UiServer, AMethodEndsAsItDoesAtTheCommandLine) {
    struct Case {
        std::vector<std::string> start;
        const char* method;
        std::vector<std::string> answers;
        const char* end;
    };
    // --no-limits lets 150 past the host's own limits, which would refuse it, so the method runs
    // on until the value is found too high.
    const Case cases[] = {
        {{"--no-limits"}, "m_zellkonstante", {"150"}, "aborted by the method: Value was too high"},
        {{"--device", "v_diagnosecode=37"}, "m_diagnosecode_anzeige", {"ok", "cancel"}, "cancelled by the user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Joins the answers with commas for the command line: {"ok", "cancel"} becomes
        // "ok,cancel".
        std::string answers;
        for (const auto& answer : c.answers) answers += (answers.empty() ? "" : ",") + answer;
        std::vector<std::string> args = {"run", c.method, "--answers", answers};
        args.insert(args.end(), c.start.begin(), c.start.end());
        const auto run = testing_support::RunCli(args);
        // The newline is part of the text searched for, so the reason must match to the end of its
        // line.
        EXPECT_NE(run.out.find(std::string("[end] ") + c.method + ": " + c.end + "\n"), std::string::npos) << run.out;

        // A program of its own with the same start options, so the page's run begins from the same
        // device state as the command line's.
        UiProcess ui(c.start);
        ASSERT_NE(ui.port, 0) << ui.first_line;
        const std::string session = ui.Session();
        StartMethod(ui, session, c.method);
        const json end = AnswerMethod(ui, session, c.answers)["end"];
        const std::string reason = end.value("reason", "");
        // Rebuilds the command line's wording from the two fields: the end, then ": " and the
        // reason if there is one. "cancelled by the user" has no reason and stands alone.
        EXPECT_EQ(end.value("end", "") + (reason.empty() ? "" : ": " + reason), c.end) << end;
    }
}

// The page goes away during a method: after the grace period the abort path
// runs unattended and leaves the analyser measuring.
TEST(UiServer, AMethodWhosePageIsGoneRunsItsAbortPath) {
    // The short grace period makes the page count as gone soon after the start, as nothing names
    // the session again.
    UiProcess ui({"--device", "process_conductivity=13.5", "--grace", "300ms"});
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const std::string session = ui.Session();
    StartMethod(ui, session, "m_remote_calibration");
    json state;
    // Waits for about 20 s at most. Asking with the session's name here would count as the page
    // being there and could keep the method waiting.
    for (int look = 0; look < 1000; ++look) {  // without the session: nobody is there
        state = ui.MethodState("");
        if (!state.value("running", true)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(state.value("running", true)) << state;
    // Without the field the default is null, which prints as "null" and fails the search. The end
    // itself reads like a cancellation by the user, so this field is what tells the two apart.
    EXPECT_NE(state.value("abandoned", json()).dump().find("gone"), std::string::npos) << state;
    EXPECT_EQ(state["end"].value("end", ""), "cancelled by the user") << state;
    EXPECT_NE(state["end"].value("analyser", "").find("operating state 0"), std::string::npos) << state;
    EXPECT_NE(state["end"].value("analyser", "").find("following the measurement"), std::string::npos) << state;
}

// SIGTERM during a method: its abort path runs unattended before the program ends.
TEST(UiServer, SigtermDuringAMethodRunsItsAbortPathFirst) {
    // Declared before `ui`, so it is destroyed after it: the folder outlasts the process that
    // writes its errors there.
    testing_support::TempDir dir;
    const std::string errors = dir / "errors.txt";
    UiProcess ui({"--device", "process_conductivity=13.5"}, errors);
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const std::string session = ui.Session();
    StartMethod(ui, session, "m_remote_calibration");
    json state;
    // Waits up to about 10 s for the first prompt, so that the signal meets a method in the middle
    // of a dialog. `state` starts as null; indexing it turns it into an object with a null prompt,
    // so the first test is valid and the loop is entered.
    for (int look = 0; look < 500 && !state["prompt"].is_object(); ++look) {
        state = ui.MethodState(session);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(state["prompt"].is_object()) << state;
    // The program must have ended before the file is read, or the lines of the abort path might
    // not all be there.
    EXPECT_EQ(ui.child.Stop(SIGTERM), std::optional<int>(0));
    std::ifstream in(errors);
    // The extra parentheses around the first iterator are needed: without them this would declare
    // a function, not a string.
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("m_remote_calibration: cancelled by the user"), std::string::npos) << said;
    EXPECT_NE(said.find("operating state 0, loop current"), std::string::npos) << said;
    EXPECT_NE(said.find("following the measurement"), std::string::npos) << said;
}

// Saved, changed, compared, loaded back: the change is shown side by side,
// the load's plan first and its report after.
TEST(UiServer, ConfigurationsSavedComparedAndLoaded) {
    UiProcess ui;
    ASSERT_NE(ui.port, 0) << ui.first_line;
    const std::string session = ui.Session();
    const auto saved = ui.Act(session, "/api/configuration/save");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    const json file = json::parse(saved->body);
    EXPECT_EQ(file.value("file", ""), "zorqlt-LF-101.json");
    const std::string text = file.value("text", "");
    ASSERT_FALSE(text.empty());

    // Comparing straight after saving must show no difference; otherwise the single difference
    // expected later would prove nothing.
    const auto same = ui.Act(session, "/api/configuration/diff", {{"text", text}, {"name", "saved.json"}});
    ASSERT_TRUE(same);
    ASSERT_EQ(same->status, 200) << same->body;
    EXPECT_TRUE(json::parse(same->body)["settings"].empty()) << same->body;

    // Checks only that an answer came. That the value was taken shows in the comparison below,
    // which must list exactly this one variable.
    ASSERT_TRUE(ui.Act(session, "/api/write", {{"variable", "v_pv_damping"}, {"value", "7"}}));
    const auto changed = ui.Act(session, "/api/configuration/diff", {{"text", text}, {"name", "saved.json"}});
    ASSERT_TRUE(changed);
    const json settings = json::parse(changed->body)["settings"];
    ASSERT_EQ(settings.size(), 1u) << changed->body;
    EXPECT_EQ(settings[0].value("variable", ""), "v_pv_damping");
    EXPECT_EQ(settings[0].value("a", ""), "2 s") << settings;  // the file's
    EXPECT_EQ(settings[0].value("b", ""), "7 s") << settings;  // the device's

    const json load = {{"text", text}, {"name", "saved.json"}};
    // Without `confirm` the load only reports what it would write.
    const auto plan = ui.Act(session, "/api/configuration/load", load);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->status, 200) << plan->body;
    const json writes = json::parse(plan->body)["writes"];
    ASSERT_EQ(writes.size(), 1u) << plan->body;
    json confirm = load;
    confirm["confirm"] = true;
    // `expect` names the variables of the plan the user agreed to. If it differs from the plan
    // worked out now, the load is refused with 409, so nobody confirms one set of writes and gets
    // another.
    confirm["expect"] = json::array({"tag"});  // not the plan shown: nothing is written
    const auto other = ui.Act(session, "/api/configuration/load", confirm);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 409) << other->body;
    confirm["expect"] = json::array({"v_pv_damping"});
    const auto loaded = ui.Act(session, "/api/configuration/load", confirm);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->status, 200) << loaded->body;
    const json report = json::parse(loaded->body);
    EXPECT_TRUE(report.value("ok", false)) << report;
    EXPECT_EQ(report["written"].size(), 1u) << report;

    // Valid JSON of the wrong shape: `variables` is a number. The refusal must name the file, so
    // that the user knows which one was rejected.
    const auto broken = ui.Act(session, "/api/configuration/diff", {{"text", "{\"variables\": 1}"}, {"name", "x.json"}});
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 422) << broken->body;
    EXPECT_NE(broken->body.find("x.json"), std::string::npos) << broken->body;
}

TEST(UiServer, BadUsageServesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"ui", "extra"}, {"ui", "--port", "70000"}, {"ui", "--bind", "nowhere"}, {"ui", "--bind", "0.0.0.0"},
        {"ui", "--count", "3"}, {"ui", "--grace", "0"},
    };
    for (const auto& args : cases) {
        std::ostringstream out, err;
        // Runs inside the test process, so bad usage has to return before any serving starts; a
        // server started by mistake would block the test here. Status 2 and an empty output show
        // that no address was printed.
        EXPECT_EQ(cli::Run(args, out, err, cli::UiCommand), 2) << args.back() << ": " << err.str();
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace

#else

// Takes the place of the tests above when ZORQLT_UI is off, so the suite reports a skip with its
// reason and does not vanish silently.
TEST(UiServer, NotInThisBuild) { GTEST_SKIP() << "built without the web page (cpp-httplib)"; }

#endif
