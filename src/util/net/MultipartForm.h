#pragma once
// One HTTP POST whose body is multipart/form-data: text fields and at most one file. The caller sends the
// request and turns the network activity indicator on and off around it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/net/URLRequest.h"

namespace lumentra {

class MultipartForm {
public:
    // A form for `url`: a POST whose Content-Type names the boundary. The request keeps the default cache
    // policy and time-out. There is no form without a URL.
    explicit MultipartForm(const std::string& url);
    MultipartForm() = delete;

    // A name given again replaces the earlier value, keeping its place.
    void addFormField(const std::string& name, const std::string& value);
    // The form's one file; a second call replaces the first. The file is read when the request is built.
    void addFile(const std::string& path, const std::string& fieldName);

    // The request with its body built from the fields and the file as they are now. A file that cannot be
    // read is sent with empty content (and logged).
    const fnd::URLRequest& mpfRequest();

    static constexpr const char* mpfBoundry = "BrindlecoveBoundary";

private:
    fnd::URLRequest m_mpfRequest;
    std::vector<std::pair<std::string, std::string>> m_mpfFormFields;
    std::optional<std::string> m_mpfFileName;
    std::optional<std::string> m_mpfFieldNameForFile;
};

} // namespace lumentra
