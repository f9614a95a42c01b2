#pragma once
// Reads a mail file with Python's `email` package (policy.default), an independent reader, and answers what it
// found as (key, value) pairs in file order:
//   lines-crlf 1|0       every line ends in CRLF and no CR or LF stands alone
//   longest-line N       the longest line in bytes, CRLF not counted
//   header:NAME VALUE    each header as Python decodes it (addresses formatted as it formats them)
//   address:NAME DISPLAY|ADDR   each address of the From, To, Cc and Bcc headers
//   date-parsed 1|0
//   content-type TYPE    of the whole message
//   part TYPE|FILENAME|MD5|CHARSET   each part of the multipart body (FILENAME "None" for the text)
//   text VALUE           the text part, decoded
//   defects N            defects Python noted in the headers and parts
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace lumentra::ui::testing {

inline std::vector<std::pair<std::string, std::string>> readMailWithPython(const std::string& path)
{
    static const char* kProgram = R"PY(
import sys, email, hashlib
from email import policy
def esc(s): return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
def out(k, v): sys.stdout.write(k + '\t' + esc(str(v)) + '\n')
raw = open(sys.argv[1], 'rb').read()
lines = raw.split(b'\r\n')
out('lines-crlf', int(lines[-1] == b'' and all(b'\r' not in l and b'\n' not in l for l in lines)))
out('longest-line', max(len(l) for l in lines))
msg = email.message_from_bytes(raw, policy=policy.default)
defects = list(msg.defects)
for name in msg.keys():
    for h in msg.get_all(name, []):
        defects += getattr(h, 'defects', [])
for name in msg.keys():
    out('header:' + name, str(msg[name]))
for name in ('From', 'To', 'Cc', 'Bcc'):
    if msg[name] is not None:
        for a in msg[name].addresses:
            out('address:' + name, a.display_name + '|' + a.addr_spec)
out('date-parsed', int(msg['Date'] is not None and msg['Date'].datetime is not None))
out('content-type', msg.get_content_type())
if msg.is_multipart():
    for part in msg.iter_parts():
        defects += part.defects
        for name in part.keys():
            defects += getattr(part[name], 'defects', [])
        payload = part.get_payload(decode=True)
        out('part', '|'.join([part.get_content_type(), str(part.get_filename()), hashlib.md5(payload).hexdigest(),
                              str(part.get_content_charset())]))
        if part.get_content_maintype() == 'text' and part.get_filename() is None:
            out('text', payload.decode(part.get_content_charset() or 'ascii'))
out('defects', len(defects))
)PY";
    static test::TempDir folder;
    const std::string script = folder.file("read-mail.py");
    test::writeFile(script, kProgram);
    std::string output;
    const int status
        = test::run("/usr/bin/python3 " + test::shellQuote(script) + " " + test::shellQuote(path), &output);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string value;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                value += line[i];
                continue;
            }
            const char c = line[++i];
            value += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        pairs.emplace_back(line.substr(0, tab), value);
    }
    return pairs;
}

// The values of `key`, in order.
inline std::vector<std::string> valuesOf(
    const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key)
{
    std::vector<std::string> values;
    for (const auto& [k, v] : pairs)
        if (k == key) values.push_back(v);
    return values;
}

} // namespace lumentra::ui::testing
