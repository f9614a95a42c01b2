/*
 * Runs a share as a small state machine: m_step names the call to make next, call() builds it and
 * loads it synchronously, and run() keeps what the reply gives and moves the step on. A wall post
 * enters at Post; a picture enters at UploadServer and passes through Upload and Save to reach the
 * same Post. A captcha demand leaves m_step where it was, so resuming repeats that very call with
 * the answer. Success and failure both end at Done, after which no further call is made.
 */
#include "share/services/vkontakte/SHRVkontaktePost.h"

#include "foundation/UUID.h"
#include "foundation/net/URLConnection.h"

namespace lumentra {

namespace {

constexpr const char* kBrokenReply = "VKontakte did not answer as expected. Please try again later.";

// The method calls and the upload both go through here, so they carry the same limits. The local
// cache is passed over because a repeated address has to reach the service again.
fnd::URLRequest boundedRequest(const std::string& url)
{
    fnd::URLRequest request(
        url, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, SHRVkontaktePost::TimeoutInterval);
    request.setMaximumBodyLength(SHRVkontaktePost::MaximumReplyLength);
    // The time-out holds for the whole call: a server that trickles its reply would otherwise hold the main
    // thread for as long as it likes.
    request.setTransferDeadline(SHRVkontaktePost::TimeoutInterval);
    return request;
}

// The reply's bytes when it came whole with status 200.
std::optional<fnd::Data> load(const fnd::URLRequest& request)
{
    fnd::HTTPURLResponse response;
    std::optional<fnd::Data> body = fnd::URLConnection::sendSynchronousRequest(request, &response, nullptr);
    // A missing body and any status but 200 give the same empty result, which the reply functions
    // turn into Broken. The body of such a status is not looked at for an error message.
    if (!body || response.statusCode() != 200) return std::nullopt;
    return body;
}

} // namespace

SHRVkontaktePost::SHRVkontaktePost(Account account, Step first)
    : m_account(std::move(account))
    , m_step(first)
{
}

SHRVkontaktePost SHRVkontaktePost::wallPost(Account account, std::string message, std::optional<std::string> attachment)
{
    SHRVkontaktePost post(std::move(account), Step::Post);
    post.m_message = std::move(message);
    post.m_attachment = std::move(attachment);
    return post;
}

SHRVkontaktePost SHRVkontaktePost::picturePost(Account account, fnd::Data jpeg, std::string message)
{
    SHRVkontaktePost post(std::move(account), Step::UploadServer);
    post.m_jpeg = std::move(jpeg);
    post.m_message = std::move(message);
    return post;
}

SHRVkontaktePost::Status SHRVkontaktePost::start(std::stop_token stop)
{
    return run(std::nullopt, stop);
}

SHRVkontaktePost::Status SHRVkontaktePost::resumeWithCaptcha(const std::string& answer, std::stop_token stop)
{
    return run(answer, stop);
}

SHRVkontakteReply SHRVkontaktePost::call(const std::optional<std::string>& captchaAnswer)
{
    const Account& a = m_account;
    // The session id comes from the demand run() stored in m_captcha, so an answer has a meaning
    // only after a NeedsCaptcha.
    auto withCaptcha = [&](std::string url) {
        return captchaAnswer ? SHRVkontakteWithCaptcha(url, m_captcha.captchaSid, *captchaAnswer) : url;
    };
    std::string url;
    switch (m_step) {
    case Step::UploadServer:
        url = SHRVkontakteUploadServerURL(a.methodOrigin, a.ownerId, a.accessToken);
        break;
    case Step::Save:
        url = SHRVkontakteSaveWallPhotoURL(a.methodOrigin, a.ownerId, a.accessToken, m_uploaded);
        break;
    case Step::Post:
        url = SHRVkontakteWallPostURL(a.methodOrigin, a.ownerId, a.accessToken, m_message, m_attachment);
        break;
    case Step::Upload: {
        fnd::URLRequest request = boundedRequest(withCaptcha(m_uploadURL));
        // The header and the body must name the same boundary. A random part for each upload keeps
        // it from turning up among the picture's own bytes.
        const std::string boundary = "0xKhTmLbOuNdArY-" + fnd::UUID::random().uuidString();
        request.setHTTPMethod("POST");
        request.setValue("8bit", "Content-Transfer-Encoding");
        request.setValue(SHRVkontakteUploadContentType(boundary), "Content-Type");
        request.setHTTPBody(SHRVkontakteUploadBody(boundary, m_jpeg));
        m_captchaRequest = m_uploadURL;
        return SHRVkontakteUploadReply(load(request));
    }
    // The empty reply has the kind Broken, so a call made in this step could not pass for an
    // answered one.
    case Step::Done:
        return {};
    }
    m_captchaRequest = url;
    return SHRVkontakteMethodReply(load(boundedRequest(withCaptcha(url))));
}

// Only a ServiceError brings its own text. An answered reply that lacks its value is passed in as
// an empty one, and so gets the fixed text too.
SHRVkontaktePost::Status SHRVkontaktePost::fail(const SHRVkontakteReply& reply)
{
    m_errorMessage = reply.kind == SHRVkontakteReply::Kind::ServiceError ? reply.errorMessage : kBrokenReply;
    m_step = Step::Done;
    return Status::Failed;
}

SHRVkontaktePost::Status SHRVkontaktePost::run(std::optional<std::string> captchaAnswer, const std::stop_token& stop)
{
    while (m_step != Step::Done) {
        // The step is left as it is, so a later start() goes on with the call that was not made.
        if (stop.stop_requested()) return Status::Stopped;
        const SHRVkontakteReply reply = call(captchaAnswer);
        // The answer serves one call only: when Save met the demand, the Post that follows goes
        // out without it.
        captchaAnswer.reset();
        if (reply.kind == SHRVkontakteReply::Kind::CaptchaNeeded) {
            m_captcha = reply;
            return Status::NeedsCaptcha;
        }
        if (reply.kind != SHRVkontakteReply::Kind::Answered) return fail(reply);
        switch (m_step) {
        case Step::UploadServer: {
            std::optional<std::string> url = SHRVkontakteUploadURL(reply);
            if (!url) return fail({});
            m_uploadURL = *url;
            m_step = Step::Upload;
            break;
        }
        case Step::Upload:
            // The optional holds a value here, because SHRVkontakteUploadReply() answers only
            // after this same extraction has succeeded on the same JSON.
            m_uploaded = *SHRVkontakteUploadedPhotoFrom(reply);
            m_step = Step::Save;
            break;
        case Step::Save: {
            std::optional<std::string> id = SHRVkontakteSavedPhotoId(reply);
            if (!id) return fail({});
            // The saved picture travels in the field a wall post fills from its caller, so the
            // Post step needs no case of its own for pictures.
            m_attachment = *id;
            m_step = Step::Post;
            break;
        }
        case Step::Post:
            m_step = Step::Done;
            break;
        case Step::Done:
            break;
        }
    }
    return Status::Finished;
}

} // namespace lumentra
