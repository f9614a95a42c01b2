#pragma once
// A request to one address with an optional session and form body: sent when the network can be reached (else
// the user is told there is no connection), with the application's name and version as its agent and no cookie
// either way. What the reply means is its subclasses' business; the alerts and notifications they show read the
// reply's "error" dictionary ("msg", and "submsg" when there is one).
#include <memory>
#include <string>

#include "foundation/Value.h"
#include "foundation/net/URLConnection.h"

namespace lumentra {

class HttpRequest : public fnd::URLConnectionDelegate, public std::enable_shared_from_this<HttpRequest> {
public:
    static constexpr double kTimeout = 20;

    HttpRequest(std::string urlString, std::string sessionID, std::string bodyString);

    const std::string& urlString() const { return m_urlString; }
    const std::string& sessionID() const { return m_sessionID; }
    const std::string& bodyString() const { return m_bodyString; }

    // The request as it goes out: GET, or POST with the body when there is one.
    fnd::URLRequest urlRequest() const;
    // Starts it; false, and "NO_INTERNET" shown, when the network cannot be reached. Main thread.
    bool request();

    void alertErrorWithText(const std::string& text);
    void alertErrorWithDictionary(const fnd::Value& reply);
    void notificationWithDictionary(const fnd::Value& reply, const std::string& type);
    void notificationWithMessage(const std::string&, const std::string&) { }
    // "msg", then a blank and "submsg" when there is one, of the reply's "error" dictionary.
    static std::string messageOfReply(const fnd::Value& reply);

protected:
    std::shared_ptr<fnd::URLConnection> m_connection;

private:
    std::string m_urlString;
    std::string m_sessionID;
    std::string m_bodyString;
};

// A message to the publisher as a form body ("name", "email", "text", "app_version", "udid", "device",
// "os_version"), each value percent-encoded so that no value adds or cuts a field.
class FeedbackHttpRequest : public HttpRequest {
public:
    static constexpr const char* kFeedbackOk = "feedback_ok";

    // `publisherAddress`: "http://host[:port]". The file is not sent.
    FeedbackHttpRequest(const std::string& publisherAddress, const std::string& name, const std::string& email,
        const std::string& message, const std::string& file);
    FeedbackHttpRequest(const std::string& publisherAddress, const std::string& name, const std::string& email,
        const std::string& message);

    static std::string body(const std::string& name, const std::string& email, const std::string& message);

    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override;
    void didFinishLoading(fnd::URLConnection&) override;
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override;

private:
    fnd::Data m_reply;
};

} // namespace lumentra
