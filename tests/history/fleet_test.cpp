// Scheduled work shared by workers through one PostgreSQL server: each job
// runs once per period, and a worker's job whose lease runs out is done by
// another.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "hartcomps/history/fleet_jobs.h"
#include "hartcomps/history/history.h"
#include "link_support.h"
#include "postgres_server.h"
#include "test_support.h"

namespace {

using testing_support::Child;
using testing_support::PostgresServer;

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PostgresServer::Available()) GTEST_SKIP() << "PostgreSQL is not installed (" << PostgresServer::kBin << ")";
        server_ = std::make_unique<PostgresServer>();
        ASSERT_TRUE(server_->Ok()) << "see " << server_->Log();
        history_ = hartcomps::OpenHistory(server_->Url());
        jobs_ = std::make_unique<hartcomps::FleetJobs>(*history_);
    }

    std::unique_ptr<Child> Worker(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {ZORQLT_BINARY, "fleet", "worker", "--history", server_->Url()};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<Child>(args, false);
    }

    // Waits (bounded) until `done` holds.
    static bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return done();
    }

    std::unique_ptr<PostgresServer> server_;
    std::unique_ptr<hartcomps::History> history_;
    std::unique_ptr<hartcomps::FleetJobs> jobs_;
};

TEST_F(Fleet, TwoWorkersRunTwentyJobsEachOncePerPeriod) {
    for (int i = 0; i < 20; ++i) {
        const auto scheduled = testing_support::RunCli(
            {"fleet", "schedule", "save", "--every", "1h", "--history", server_->Url()});
        ASSERT_EQ(scheduled.status, 0) << scheduled.err;
    }
    const auto periods_before = jobs_->Jobs();
    {
        auto a = Worker();
        auto b = Worker();
        EXPECT_TRUE(Within(std::chrono::seconds(60), [&] { return jobs_->Runs().size() >= 20; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a second run would show now
    }
    const auto runs = jobs_->Runs();
    ASSERT_EQ(runs.size(), 20u);
    std::map<int64_t, int> runs_of;
    for (const auto& run : runs) {
        ++runs_of[run.job];
        EXPECT_EQ(run.outcome, "done");
    }
    EXPECT_EQ(runs_of.size(), 20u) << "every job ran, each once";
    for (const auto& job : periods_before) EXPECT_EQ(runs_of[job.id], 1);
    for (const auto& job : jobs_->Jobs()) EXPECT_GT(job.due_ms, periods_before[0].due_ms) << "due next period";
    EXPECT_EQ(history_->List({{}, {}, hartcomps::OperationKind::kSave, {}}).size(), 20u) << "each run's snapshot";
}

TEST_F(Fleet, AKilledWorkersJobIsDoneByAnotherOnceItsLeaseRunsOut) {
    const int64_t job = jobs_->Schedule("", "save", 3600000, 0);
    auto slow = Worker({"--line-timing", "--lease", "2s"});
    ASSERT_TRUE(Within(std::chrono::seconds(20), [&] {
        return !history_->Database().Run("SELECT 1 FROM fleet_jobs WHERE lease_owner IS NOT NULL").empty();
    })) << "the first worker takes the job";
    slow->Stop(SIGKILL);
    auto other = Worker({"--lease", "30s"});
    EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return !jobs_->Runs().empty(); }));
    const auto runs = jobs_->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].job, job);
    EXPECT_EQ(runs[0].outcome, "done");
    EXPECT_EQ(runs[0].worker.substr(runs[0].worker.rfind(':') + 1), std::to_string(other->Pid()));
}

TEST(FleetUsage, NeedsASharedPostgresHistory) {
    const auto result = testing_support::RunCli({"fleet", "worker", "--history", "/tmp/x.sqlite"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("postgresql://"), std::string::npos) << result.err;
}

}  // namespace
