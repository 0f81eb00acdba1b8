// Secure HART-IP (TLS and DTLS with a pre-shared key) between our client and
// `zorqlt serve --psk`: the sessions work, keys are checked, plain and
// secure sessions never mix, and the audit trail records changes but no key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "link_support.h"
#include "hartcomps/link/secure_channel.h"
#include "test_support.h"

namespace {

using testing_support::AnalyserServer;
using testing_support::CliResult;
using testing_support::LinkKind;
using testing_support::RunCli;
using testing_support::TempDir;
using testing_support::WritePskFile;

// Keeps the runs against a peer with another key or another kind of session short, since such a
// peer may leave a request unanswered.
const std::vector<std::string> kShortTimeout = {"--timeout", "300"};

// A file that cannot be opened gives an empty string rather than an error. A search for something
// that must be absent would then pass, so the tests also check for a size or an entry that must be
// there.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The hexadecimal key of a PSK file's first line.
std::string KeyOf(const std::string& psk_file) {
    const std::string text = FileText(psk_file);
    // For "plant:0011..." the colon is at 5, so the key starts at 6. It takes 32 digits, which are
    // 16 bytes; of a longer key this is only the start, which is still enough to find that key in
    // a text. Without a colon, npos + 1 wraps to 0 and the first 32 characters are taken.
    return text.substr(text.find(':') + 1, 32);
}

// The arguments are taken by value, so the caller's list stays as it was while the link options
// are added behind the command.
CliResult Cli(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
}

class SecureLink : public ::testing::TestWithParam<LinkKind> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no secure server is started in a
        // build that has no TLS.
        if (!hartcomps::SecureSessionsAvailable()) GTEST_SKIP() << "built without TLS";
    }
    // The secure link's address with another scheme.
    static std::string WithScheme(const std::string& link, const std::string& scheme) {
        return scheme + link.substr(link.find("://"));
    }
};

TEST_P(SecureLink, ReadsWritesAndWatchesWithTheAuditTrailHoldingTheChangeButNoKey) {
    TempDir dir;
    AnalyserServer server(GetParam(), {"tag=LF-101"}, {"--audit", dir / "audit.jsonl"});
    const auto link = server.LinkArgs();

    const CliResult read = Cli({"read", "tag", "--capture", dir / "read.pcap"}, link);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "tag = LF-101\n");
    // The capture holds the frames as the session carries them (a pcap header of 24 bytes, then a
    // record per frame), and not the key.
    const std::string capture = FileText(dir / "read.pcap");
    // The bound is 88 bytes, the file header and four record headers without any frame data. A
    // missing or empty capture fails here instead of passing the key search below.
    EXPECT_GT(capture.size(), 24u + 4 * 16);
    const std::string hex_key = KeyOf(server.PskFile());
    std::string key;
    // The capture is binary, so the key must be sought as raw bytes and not as hexadecimal text:
    // each pair of digits becomes one char, "41" becoming 'A'. Zero bytes are kept, because
    // std::string searches by length.
    for (size_t i = 0; i < hex_key.size(); i += 2) key += static_cast<char>(std::stoi(hex_key.substr(i, 2), nullptr, 16));
    EXPECT_EQ(capture.find(key), std::string::npos);
    const CliResult write = Cli({"write", "tag", "TT-202"}, link);
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(server.Setting("tag"), "TT-202");
    const CliResult watch = Cli({"watch", "--count", "2", "--period", "50ms"}, link);
    EXPECT_EQ(watch.status, 0) << watch.err;

    // The trail is read after the server has stopped, as entries could still be on their way to
    // the file while it runs.
    server.Process().Stop();
    const std::string audit = FileText(dir / "audit.jsonl");
    EXPECT_NE(audit.find(R"("event":"session opened")"), std::string::npos) << audit;
    EXPECT_NE(audit.find(R"("identity":"plant")"), std::string::npos) << audit;
    // Command 18 is HART's write of tag, descriptor and date, so the change of the tag is recorded
    // under that number.
    EXPECT_NE(audit.find(R"("command":18)"), std::string::npos) << audit;
    EXPECT_NE(audit.find(R"({"variable":"/communication/tag","old":"LF-101","new":"TT-202"})"), std::string::npos)
        << audit;
    // The trail is text, so here the hexadecimal form of the key is the one to look for.
    EXPECT_EQ(audit.find(KeyOf(server.PskFile())), std::string::npos) << "the key is in the audit trail";
}

TEST_P(SecureLink, AWrongKeyFailsClearlyWithoutFallingBack) {
    TempDir dir;
    AnalyserServer server(GetParam(), {}, {"--audit", dir / "audit.jsonl"});
    // This key file is written separately from the server's, and the test rests on the two keys
    // being different.
    const std::string wrong = WritePskFile(dir / "wrong");
    const CliResult result = Cli({"read", "tag", "--link", server.link, "--psk", wrong}, kShortTimeout);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is the key right?"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(KeyOf(wrong)), std::string::npos);
    server.Process().Stop();
    // TLS fails at once; a DTLS server drops what it cannot decrypt and ends the session later.
    if (GetParam() == LinkKind::HartIpTls) {
        EXPECT_NE(FileText(dir / "audit.jsonl").find(R"("event":"handshake failed")"), std::string::npos);
    }
}

TEST_P(SecureLink, APlainClientIsRefusedByASecureServerUnlessItAllowsInsecureSessions) {
    TempDir dir;
    // Both rounds use the same audit file, so the refusing server has to come first. The other way
    // round, the opened session of the allowing server could still be in the file when the
    // refusing one is checked.
    for (const bool allow : {false, true}) {
        std::vector<std::string> extra = {"--audit", dir / "audit.jsonl"};
        if (allow) extra.push_back("--allow-insecure");
        AnalyserServer server(GetParam(), {}, extra);
        // The plain scheme stays on the transport the server listens on, TCP for TLS and UDP for
        // DTLS, so that the request reaches it.
        const std::string plain =
            WithScheme(server.link, GetParam() == LinkKind::HartIpTls ? "hart-ip+tcp" : "hart-ip");
        const CliResult result = Cli({"read", "tag", "--link", plain}, kShortTimeout);
        EXPECT_EQ(result.status, allow ? 0 : 1) << result.err;
        if (!allow) {
            EXPECT_NE(result.err.find("refused the session: service unavailable"), std::string::npos) << result.err;
        }
        server.Process().Stop();
        const std::string audit = FileText(dir / "audit.jsonl");
        // Comparing with allow checks both directions: an opened session must be recorded when
        // insecure ones are allowed, and must be absent when they are not.
        EXPECT_EQ(audit.find(R"("event":"session opened")") != std::string::npos, allow) << audit;
        EXPECT_NE(audit.find(R"("event":"session refused")"), std::string::npos) << audit;
    }
}

TEST_P(SecureLink, ASecureClientOfAPlainServerGetsAClearError) {
    TempDir dir;
    // The reverse case: the server is plain, but on the transport the secure client will use.
    AnalyserServer server(GetParam() == LinkKind::HartIpTls ? LinkKind::HartIpTcp : LinkKind::HartIpUdp, {});
    const std::string secure = WithScheme(server.link, GetParam() == LinkKind::HartIpTls ? "hart-ips" : "hart-ips+udp");
    const CliResult result = Cli({"read", "tag", "--link", secure, "--psk", WritePskFile(dir / "psk")}, kShortTimeout);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("refused the secure session: service unavailable (a server without secure sessions?)"),
              std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Links, SecureLink, ::testing::Values(LinkKind::HartIpTls, LinkKind::HartIpDtls),
                         testing_support::LinkTestName);

TEST(PskFile, OneThatOthersMayReadIsRefusedByClientAndServer) {
    if (!hartcomps::SecureSessionsAvailable()) GTEST_SKIP() << "built without TLS";
    TempDir dir;
    // Read and write for the owner (0600), read for the group (0040) and read for others (0004)
    // add up to the 0644 in the expected message.
    const std::string open = WritePskFile(dir / "psk", "plant",
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                              std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // The client must complain about the file and not about the connection, so it has to check the
    // key file before a failure to reach port 9 can end the run.
    for (const auto& args : {std::vector<std::string>{"read", "tag", "--link", "hart-ips://127.0.0.1:9", "--psk", open},
                             std::vector<std::string>{"serve", "--hart-ip", "127.0.0.1:0", "--psk", open}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_NE(result.err.find("is open to others (mode 0644): keys must be private; chmod 600"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find(KeyOf(open)), std::string::npos);
    }
}

TEST(PskFile, BadLinesAreNamedWithoutTheirKey) {
    TempDir dir;
    // A digit that is not hexadecimal and a key that is too short (8 digits, 4 bytes) share one
    // message. The repeated identity is reported at its second line.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "holds no IDENTITY:HEXKEY line"},
        {"# only a comment\n", "holds no IDENTITY:HEXKEY line"},
        {"plant\n", "line 1: expected IDENTITY:HEXKEY"},
        {":00112233445566778899aabbccddeeff\n", "line 1: expected IDENTITY:HEXKEY"},
        {"plant:0011zz33445566778899aabbccddeeff\n", "line 1: the key of 'plant' is not 16 to 256 bytes"},
        {"plant:00112233\n", "line 1: the key of 'plant' is not 16 to 256 bytes"},
        {"a:00112233445566778899aabbccddeeff\na:00112233445566778899aabbccddeeff\n", "line 2: 'a' again"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "psk";
        // The temporary stream truncates the file left by the previous case and closes it at the
        // end of this statement, so the text is written out before the server reads it.
        std::ofstream(path) << c.text;
        // Without this, the default mode could leave the file readable by others, and it would be
        // refused for that before its lines were looked at.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const CliResult result = RunCli({"serve", "--hart-ip", "127.0.0.1:0", "--psk", path});
        EXPECT_EQ(result.status, 1) << c.text;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // These digits occur in each full-length key above, also in the one with "zz", so any of
        // those keys quoted in the message would be found.
        EXPECT_EQ(result.err.find("33445566"), std::string::npos) << result.err;
    }
}

TEST(SecureUsage, KeysAndLinksGoTogether) {
    // Status 2 stands for wrong usage, where a failed session or key file gives 1. The key file
    // "k" is not created here: the options have to be judged before it is opened.
    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"read", "tag", "--link", "hart-ips://127.0.0.1"}, "needs --psk FILE"},
             {{"read", "tag", "--link", "hart-ip://127.0.0.1", "--psk", "k"}, "--psk applies to secure links"},
             {{"read", "tag", "--psk", "k"}, "--psk applies to secure links"},
             {{"serve", "--allow-insecure"}, "--allow-insecure applies with --psk only"},
             {{"serve", "--serial", "/dev/null", "--audit", "a"}, "--psk and --audit apply to HART-IP serving"}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_NE(result.err.find(error), std::string::npos) << result.err;
    }
}

}  // namespace
