#pragma once
// What the Tally client's tests share: records as Python's json loads them (tests/peers/tally_records.py), the
// sqlite3 shell over the store, and the loopback analytics service (tests/peers/tally_peer.py).
#include <string>
#include <utility>
#include <vector>

#include "peers/HttpPeer.h"

namespace lumentra::test {

// One record: its keys in order, each with its value as tally_records.py encodes it (a text as "%-encoded").
using TallyRecord = std::vector<std::pair<std::string, std::string>>;

// Each line of `text` loaded by Python's json; a line that does not load fails the test and gives an empty record.
std::vector<TallyRecord> loadTallyRecords(const std::string& text);

std::vector<std::string> keysOf(const TallyRecord& record);
// The encoded value under `key`, or "" when the record has none.
std::string fieldOf(const TallyRecord& record, const std::string& key);
// The text under `key`, decoded; "" when it is no text.
std::string textOf(const TallyRecord& record, const std::string& key);
// The entries of an encoded object whose values are texts or numbers ("{k:v,...}"), keys decoded.
TallyRecord entriesOf(const std::string& encodedObject);
// A text, or an object of texts, as tally_records.py encodes them.
std::string encodedText(const std::string& text);
std::string encodedObject(const std::vector<std::pair<std::string, std::string>>& entries);
// The records of `records` whose "dt" is `kind`.
std::vector<TallyRecord> recordsOfKind(const std::vector<TallyRecord>& records, const std::string& kind);
// The kinds of `records` in order, one letter each, a header "h" with a "/" before it unless first: "hse/hcf".
std::string kindsOf(const std::vector<TallyRecord>& records);

// What the sqlite3 shell prints for `sql` over the database file at `path`.
std::string sqliteShell(const std::string& path, const std::string& sql);

struct TallyUpload {
    std::string key;
    std::vector<std::string> problems;
    std::vector<TallyRecord> records;
};

// The analytics service on 127.0.0.1 for the life of the object.
class TallyPeer : public HttpPeer {
public:
    TallyPeer();
    std::string address() const { return url(""); }
    // The answer to the next upload: a status ("503"), "hold:STATUS", "garbage", "drop" or "redirect".
    void queue(const std::string& answer) const;
    void release() const;
    int arrived() const;
    std::vector<TallyUpload> received() const;

private:
    std::string get(const std::string& path) const;
};

} // namespace lumentra::test
