#pragma once
// One VKontakte share as its chain of method calls: a wall post of a text or a link, or the four calls of a
// picture (the upload server, the upload, the saving, the post with the saved picture). Each call is a synchronous
// load on the calling thread (a worker's: a call may take its whole minute), bounded by 60 seconds and a 2 MiB
// reply. The chain goes on only with the reply each call should answer and stops at the first that fails, so that
// no call carries a value an earlier step failed to give. A stop asked for on the token ends the chain before its
// next call; the call under way runs to its end. Not shared: one thread at a time works on a chain.
//
// A captcha demand holds the chain: the caller asks the user and resumes with the answer, which repeats the call
// that met the demand (its reply then stands for the first one's), or gives up.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "foundation/Value.h"
#include "share/services/vkontakte/SHRVkontakteReply.h"

namespace lumentra {

class SHRVkontaktePost {
public:
    static constexpr double TimeoutInterval = 60;
    static constexpr uint64_t MaximumReplyLength = 2 * 1024 * 1024;

    enum class Status { Finished, Failed, NeedsCaptcha, Stopped };

    struct Account {
        std::string methodOrigin;
        std::string ownerId;
        std::string accessToken;
    };

    // A post of `message`, with `attachment` when given.
    static SHRVkontaktePost wallPost(Account account, std::string message, std::optional<std::string> attachment);
    // The picture (JPEG) posted with `message`.
    static SHRVkontaktePost picturePost(Account account, fnd::Data jpeg, std::string message);

    // Runs the chain until it ends, a captcha is asked for or `stop` is asked for.
    Status start(std::stop_token stop = {});
    // The captcha's answer: the call that met the demand is repeated with it, and the chain goes on.
    Status resumeWithCaptcha(const std::string& answer, std::stop_token stop = {});

    // Once Failed: what the service said ("error_msg"), or our text for a broken reply.
    const std::string& errorMessage() const { return m_errorMessage; }
    // While NeedsCaptcha: the picture's address and the session id the demand came with.
    const std::string& captchaImage() const { return m_captcha.captchaImage; }
    const std::string& captchaSid() const { return m_captcha.captchaSid; }
    // The address of the call that met the demand (before the captcha's values).
    const std::string& captchaRequest() const { return m_captchaRequest; }

private:
    enum class Step { UploadServer, Upload, Save, Post, Done };

    SHRVkontaktePost(Account account, Step first);
    Status run(std::optional<std::string> captchaAnswer, const std::stop_token& stop);
    // The call of the present step: its reply, asking with the captcha's answer when one is given.
    SHRVkontakteReply call(const std::optional<std::string>& captchaAnswer);
    Status fail(const SHRVkontakteReply& reply);

    Account m_account;
    Step m_step;
    fnd::Data m_jpeg;
    std::string m_message;
    std::optional<std::string> m_attachment;
    std::string m_uploadURL;
    SHRVkontakteUploadedPhoto m_uploaded;
    std::string m_errorMessage;
    SHRVkontakteReply m_captcha;
    std::string m_captchaRequest;
};

} // namespace lumentra
