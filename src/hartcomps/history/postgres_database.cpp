/*
 * Runs the history's SQL on a PostgreSQL server through libpq. OpenPostgres connects in the
 * constructor, so an object exists only once a connection has succeeded. Run then sends one
 * statement with its parameters and copies the whole result into texts, and the exclusive
 * transaction is built from Run as well. A failure at either stage becomes a HistoryError with the
 * first line of libpq's message.
 */
#include <libpq-fe.h>

#include "hartcomps/history/history.h"
#include "hartcomps/history/sql_database.h"

namespace hartcomps {

namespace {

// The first line of libpq's message (it ends in a line feed).
std::string FirstLine(const char* message) {
    std::string text = message ? message : "";
    return text.substr(0, text.find('\n'));
}

class PostgresDatabase final : public SqlDatabase {
public:
    explicit PostgresDatabase(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
        // Except when memory runs out, a failed connection still yields an object that holds the
        // message. It is finished here, after the message is copied, because the destructor does
        // not run when a constructor throws.
        if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
            const std::string why = connection_ ? FirstLine(PQerrorMessage(connection_)) : "out of memory";
            PQfinish(connection_);
            throw HistoryError("PostgreSQL: " + why);
        }
        // Notices (a table that exists already) are not the user's business.
        PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresDatabase() override { PQfinish(connection_); }

    std::vector<SqlRow> Run(const std::string& sql, const std::vector<SqlValue>& parameters) override {
        std::vector<const char*> values;
        // The pointers refer into `parameters`, which outlives the call. A null pointer sends
        // NULL, while an empty text stays an empty text.
        for (const auto& p : parameters) values.push_back(p ? p->c_str() : nullptr);
        PGresult* result = PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        // A null result also lands here, since PQresultStatus reports it as a fatal error.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string why =
                FirstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
            PQclear(result);
            throw HistoryError("PostgreSQL: " + why);
        }
        std::vector<SqlRow> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            SqlRow row;
            for (int c = 0; c < PQnfields(result); ++c) {
                // PQgetvalue gives an empty string for NULL, so only PQgetisnull can tell the two
                // apart.
                row.push_back(PQgetisnull(result, r, c) ? std::nullopt
                                                        : SqlValue(std::string(PQgetvalue(result, r, c),
                                                                               PQgetlength(result, r, c))));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    // The lock belongs to the transaction: it must be taken after BEGIN, and the server releases
    // it at commit or rollback, so nothing unlocks it.
    void BeginExclusive() override {
        Run("BEGIN", {});
        // One process at a time brings the schema up to date.
        Run("SELECT pg_advisory_xact_lock(7349201)", {});
    }
    const char* IdColumn() const override { return "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"; }
    bool Postgres() const override { return true; }

private:
    PGconn* connection_;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& url) { return std::make_unique<PostgresDatabase>(url); }

}  // namespace hartcomps
