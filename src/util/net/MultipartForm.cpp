/*
 * Builds a form upload as one in-memory body. Fields and the file's path are gathered first;
 * mpfRequest then writes the body afresh on each call, reading the file at that moment, and stores
 * it in the request whose method and Content-Type the constructor set. The boundary in that header
 * has to match the one written between the parts, so both come from mpfBoundry.
 */
#include "util/net/MultipartForm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

// A quote or a line break in a name would end the quoted parameter or the header line and let the rest
// pass for headers of its own; they are written percent-encoded, as browsers do.
std::string quotedParameter(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

void append(fnd::Data& body, std::string_view text)
{
    body.insert(body.end(), text.begin(), text.end());
}

// A false answer can leave part of the file in the body, since a read may fail midway; the caller
// has to cut it back.
bool appendFile(fnd::Data& body, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    body.insert(body.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

MultipartForm::MultipartForm(const std::string& url)
    : m_mpfRequest(url)
{
    m_mpfRequest.setHTTPMethod("POST");
    m_mpfRequest.setValue(fnd::format("multipart/form-data; boundary=%s", mpfBoundry), "Content-Type");
}

void MultipartForm::addFormField(const std::string& name, const std::string& value)
{
    auto it
        = std::find_if(m_mpfFormFields.begin(), m_mpfFormFields.end(), [&](const auto& f) { return f.first == name; });
    if (it != m_mpfFormFields.end())
        it->second = value;
    else
        m_mpfFormFields.emplace_back(name, value);
}

void MultipartForm::addFile(const std::string& path, const std::string& fieldName)
{
    // The two optionals are set together, which lets mpfRequest test just the file name before it
    // reads both.
    m_mpfFileName = path;
    m_mpfFieldNameForFile = fieldName;
}

const fnd::URLRequest& MultipartForm::mpfRequest()
{
    fnd::Data body;
    append(body, fnd::format("--%s\r\n", mpfBoundry));
    for (size_t i = 0; i < m_mpfFormFields.size(); ++i) {
        const auto& [name, value] = m_mpfFormFields[i];
        append(body, "Content-Disposition: form-data; name=\"");
        append(body, quotedParameter(name));
        append(body, "\"\r\n\r\n");
        append(body, value);
        // A delimiter is written here only when another part follows. With two fields and no file,
        // the first field gets one and the second does not, as the closing delimiter comes next.
        if (i + 1 < m_mpfFormFields.size() || m_mpfFileName) append(body, fnd::format("\r\n--%s\r\n", mpfBoundry));
    }
    if (m_mpfFileName) {
        append(body, "Content-Disposition: form-data; name=\"");
        append(body, quotedParameter(*m_mpfFieldNameForFile));
        append(body, "\"; filename=\"");
        append(body, quotedParameter(fnd::lastPathComponent(*m_mpfFileName)));
        append(body, "\"\r\n");
        append(body, "Content-Type: application/octet-stream\r\n\r\n");
        size_t partStart = body.size();
        if (!appendFile(body, *m_mpfFileName)) {
            body.resize(partStart);
            fnd::logf(fnd::LogLevel::Error, "MultipartForm: cannot read %s (%s); its part is sent empty",
                m_mpfFileName->c_str(), std::strerror(errno));
        }
    }
    // The leading line break belongs to the delimiter, not to the content before it, and the two
    // trailing dashes end the form.
    append(body, fnd::format("\r\n--%s--\r\n", mpfBoundry));
    m_mpfRequest.setHTTPBody(std::move(body));
    return m_mpfRequest;
}

} // namespace lumentra
