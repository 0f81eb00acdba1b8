// The JSON the command line prints is laid out as nlohmann's dump(2) lays it
// out, and its strings are escaped as nlohmann escapes them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "node.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Dumped(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

TEST(JsonOutput, StringsAreEscapedAsNlohmannEscapesThem) {
    const std::vector<std::string> texts = {
        "",
        "plain text",
        "quote \" and backslash \\",
        "tab\tnew line\nCR\r bell\x07 delete\x7F",
        "Leitf\xC3\xA4higkeit \xC2\xB5S/cm",        // two-byte sequences
        "\xE2\x82\xAC \xEF\xBF\xBD",                // three-byte, the replacement character itself
        "\xF0\x9F\x98\x80 \xF1\x80\x80\x80",        // four-byte, F0 and F1 leads
        "\xE0\xA0\x80 \xED\x9F\xBF \xF4\x8F\xBF\xBF",  // leads whose second byte is restricted
        "\xED\xA0\x80",                             // a surrogate
        "\xE0\x80\xAF \xC0\xAF \xC1\xBF",           // overlong
        "\xF4\x90\x80\x80 \xF5\x80\x80\x80 \xFF",   // past U+10FFFF, never a lead
        "cut \xC3",                                 // sequence cut at the end
        "cut \xE2\x82 more",                        // cut in the middle
        "\x80 lone continuation",
        "\xC3\x28 bad continuation",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(cli::JsonOf(cli::Node(text)), Dumped(Json(text))) << ::testing::PrintToString(text);
        EXPECT_EQ(cli::JsonOf(cli::Node(cli::Node::Raw{text})), Dumped(Json(text)));
        EXPECT_EQ(cli::JsonOf(cli::Node(cli::Fields{{text, cli::Node(1)}})), Dumped(Json::object({{text, 1}})));
    }
}

TEST(JsonOutput, NestedNodesAreLaidOutAsNlohmannLaysThemOut) {
    const cli::Node node(cli::Fields{
        {"name", cli::Node(cli::Node::Raw{"v_pv"})},
        {"valid", cli::Node(true)},
        {"count", cli::Node(int64_t{-42})},
        {"nothing", cli::Node()},
        {"empty list", cli::Node(cli::List{})},
        {"empty fields", cli::Node(cli::Fields{})},
        {"list", cli::Node(cli::List{cli::Node(1), cli::Node("two"), cli::Node(cli::List{cli::Node(false)}),
                                     cli::Node(cli::Fields{{"a", cli::Node()}})})},
    });
    const Json expected = {
        {"name", "v_pv"},
        {"valid", true},
        {"count", -42},
        {"nothing", nullptr},
        {"empty list", Json::array()},
        {"empty fields", Json::object()},
        {"list", Json::array({1, "two", Json::array({false}), Json::object({{"a", nullptr}})})},
    };
    EXPECT_EQ(cli::JsonOf(node), Dumped(expected));
}

}  // namespace
