// make-catalog-seed SQL OUTPUT: builds the bundle's store catalog database from the SQL text in SQL. The statements
// run in one transaction; OUTPUT is replaced only once they all succeeded, so a failed build leaves no half-made seed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sqlite3.h>

#include "system/SqliteConnection.h"

namespace {

bool fail(const std::string& message)
{
    std::fprintf(stderr, "make-catalog-seed: %s\n", message.c_str());
    return false;
}

bool run(lumentra::sys::SqliteConnection& connection, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::string message = error ? error : connection.errorMessage();
    sqlite3_free(error);
    return fail(message);
}

bool build(const std::string& sqlPath, const std::string& outputPath)
{
    std::ifstream in(sqlPath, std::ios::binary);
    if (!in) return fail("cannot read " + sqlPath);
    std::stringstream sql;
    sql << in.rdbuf();

    std::string temporary = outputPath + ".tmp";
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    int code = 0;
    lumentra::sys::SqliteConnection connection = lumentra::sys::SqliteConnection::open(temporary, &code);
    if (!connection) return fail("cannot create " + temporary + ": " + sqlite3_errstr(code));
    bool built = run(connection, "BEGIN") && run(connection, sql.str()) && run(connection, "COMMIT");
    if (built && connection.close() != SQLITE_OK) built = fail("cannot close " + temporary);
    connection = {};
    if (built) {
        std::error_code error;
        std::filesystem::rename(temporary, outputPath, error);
        if (!error) return true;
        fail("cannot write " + outputPath + ": " + error.message());
    }
    std::filesystem::remove(temporary, ignored);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-catalog-seed SQL OUTPUT\n");
        return 64;
    }
    return build(argv[1], argv[2]) ? 0 : 1;
}
