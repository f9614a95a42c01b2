/*
 * Turns the client's output into records that tests can compare, and reads back what a peer server
 * received. A Python script loads the lines and answers with tab-separated ones, marked R for a
 * record and E for a line that is not JSON. decodeRecord makes key and value pairs of an R line,
 * in their order, with the keys decoded and the values still encoded. Tests then take a value as
 * it stands or decoded, and build expected values with the encoding helpers. The peer's answer has
 * the same form, with a U line before the records of an upload.
 */
#include "TallyTestSupport.h"

#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "support/TestSupport.h"

namespace lumentra::test {

namespace {

TallyRecord decodeRecord(const std::string& line)
{
    TallyRecord record;
    std::vector<std::string> fields = fnd::split(line, "\t");
    // Field 0 is the mark, so reading starts at 1: a field `dt="e"` gives the key dt and the value
    // "e" with its quotes, which tell a text from a number.
    for (size_t i = 1; i < fields.size(); ++i) {
        const size_t equals = fields[i].find('=');
        record.emplace_back(fnd::percentDecode(fields[i].substr(0, equals)), fields[i].substr(equals + 1));
    }
    return record;
}

} // namespace

std::vector<TallyRecord> loadTallyRecords(const std::string& text)
{
    TempDir dir;
    writeFile(dir.file("records"), text);
    std::string out;
    // Errors are sent into the same output, so a failing script's message appears in the
    // expectation below. R and E lines are picked out by their marks and the rest is passed over.
    const int status = run("/usr/bin/python3 -B " + shellQuote(sourceDir() + "/tests/peers/tally_records.py") + " < "
            + shellQuote(dir.file("records")) + " 2>&1",
        &out);
    EXPECT_EQ(status, 0) << out;
    std::vector<TallyRecord> records;
    for (const std::string& line : fnd::split(out, "\n")) {
        if (line.starts_with("R\t")) {
            records.push_back(decodeRecord(line));
        } else if (line.starts_with("E\t")) {
            ADD_FAILURE() << "not JSON: " << fnd::percentDecode(line.substr(2));
            // An empty record holds the place of the bad line, so later indexes still fit and
            // kindsOf shows "?" there.
            records.emplace_back();
        }
    }
    return records;
}

std::vector<std::string> keysOf(const TallyRecord& record)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : record) keys.push_back(key);
    return keys;
}

std::string fieldOf(const TallyRecord& record, const std::string& key)
{
    for (const auto& [name, value] : record)
        if (name == key) return value;
    // An absent key gives "", while a text that is present but empty gives its two quotes, so the
    // two can be told apart here, though not through textOf.
    return "";
}

std::string textOf(const TallyRecord& record, const std::string& key)
{
    const std::string value = fieldOf(record, key);
    // A number, an object or an absent key has no opening quote and gives "".
    if (value.size() < 2 || value.front() != '"') return "";
    return fnd::percentDecode(value.substr(1, value.size() - 2));
}

TallyRecord entriesOf(const std::string& encodedObject)
{
    TallyRecord entries;
    // Shorter than its two braces, the text would make the length below wrap around.
    if (encodedObject.size() < 2) return entries;
    // Percent-encoding leaves no comma or colon inside a key or a text.
    for (const std::string& entry : fnd::split(encodedObject.substr(1, encodedObject.size() - 2), ",")) {
        const size_t colon = entry.find(':');
        // The inside of `{}` has no colon and so yields no entry.
        if (colon != std::string::npos)
            entries.emplace_back(fnd::percentDecode(entry.substr(0, colon)), entry.substr(colon + 1));
    }
    return entries;
}

std::string encodedText(const std::string& text)
{
    return "\"" + fnd::percentEncode(text) + "\"";
}

std::string encodedObject(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string object = "{";
    // A size over 1 means that an entry already follows the brace, so a comma is due: two entries
    // give `{a:"1",b:"2"}`.
    for (const auto& [key, value] : entries)
        object += (object.size() > 1 ? "," : "") + fnd::percentEncode(key) + ":" + encodedText(value);
    return object + "}";
}

std::vector<TallyRecord> recordsOfKind(const std::vector<TallyRecord>& records, const std::string& kind)
{
    std::vector<TallyRecord> found;
    for (const TallyRecord& record : records)
        if (textOf(record, "dt") == kind) found.push_back(record);
    return found;
}

std::string kindsOf(const std::vector<TallyRecord>& records)
{
    std::string kinds;
    for (const TallyRecord& record : records) {
        const std::string kind = textOf(record, "dt");
        // A slash parts one header's records from the next: kinds h, s, h, e give "hs/he".
        if (kind == "h" && !kinds.empty()) kinds += "/";
        kinds += kind.empty() ? "?" : kind;
    }
    return kinds;
}

std::string sqliteShell(const std::string& path, const std::string& sql)
{
    std::string out;
    // The shell is a process of its own, so it sees what the database has committed to the file,
    // not what a connection still holds back.
    EXPECT_EQ(run("sqlite3 " + shellQuote(path) + " " + shellQuote(sql) + " 2>&1", &out), 0) << out;
    return out;
}

TallyPeer::TallyPeer()
    : HttpPeer("tally_peer.py")
{
}

std::string TallyPeer::get(const std::string& path) const
{
    fnd::HTTPURLResponse response;
    std::optional<fnd::Data> body
        = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url(path)), &response, nullptr);
    // A failed request or a status other than 200 fails the test, but a body that did arrive is
    // still returned.
    EXPECT_TRUE(body && response.statusCode() == 200) << path;
    return body ? std::string(body->begin(), body->end()) : "";
}

void TallyPeer::queue(const std::string& answer) const
{
    get("/queue?answer=" + fnd::percentEncode(answer));
}

void TallyPeer::release() const
{
    get("/release");
}

int TallyPeer::arrived() const
{
    // A failed request gives an empty body, which atoi reads as 0.
    return std::atoi(get("/arrived").c_str());
}

std::vector<TallyUpload> TallyPeer::received() const
{
    std::vector<TallyUpload> uploads;
    for (const std::string& line : fnd::split(get("/received"), "\n")) {
        // Field 1 of a U line is the key and the fields after it are problems. The R and E lines
        // that follow belong to the upload last begun; those before the first U line are dropped.
        if (line.starts_with("U\t")) {
            std::vector<std::string> fields = fnd::split(line, "\t");
            TallyUpload upload;
            upload.key = fnd::percentDecode(fields[1]);
            for (size_t i = 2; i < fields.size(); ++i) upload.problems.push_back(fnd::percentDecode(fields[i]));
            uploads.push_back(std::move(upload));
        } else if (line.starts_with("R\t") && !uploads.empty()) {
            uploads.back().records.push_back(decodeRecord(line));
        } else if (line.starts_with("E\t") && !uploads.empty()) {
            // Unlike in loadTallyRecords, a line that is not JSON becomes a problem of its upload,
            // without failing the test here or leaving an empty record.
            uploads.back().problems.push_back(fnd::percentDecode(line.substr(2)));
        }
    }
    return uploads;
}

} // namespace lumentra::test
