/*
 * Builds a multipart POST from the report's fields and an optional crash log, and starts it on a
 * connection that runs on its own. The return value says only whether the upload was started; how
 * it ended is learnt by the connection's delegate, which switches the network indicator off and
 * calls `delivered` if the server accepted the report.
 */
#include "shell/launch/LaunchReport.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/net/URLConnection.h"
#include "util/net/MultipartForm.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {

namespace {

// Keeps the status when the response arrives and judges it once loading has finished. Both endings
// switch the indicator off, to balance the switch-on in sendLaunchReport().
class ReportConnection : public fnd::URLConnectionDelegate {
public:
    explicit ReportConnection(std::function<void()> delivered)
        : m_delivered(std::move(delivered))
    {
    }
    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override
    {
        m_status = response.statusCode();
    }
    void didFinishLoading(fnd::URLConnection&) override
    {
        NetworkIndicator::setEnabled(false);
        fnd::logf(fnd::LogLevel::Info, "Report answered with status %d", m_status);
        // A 204 counts as delivered, a 302 or 500 does not, and neither does the initial 0. An
        // empty `delivered` is allowed and skipped.
        if (m_status >= 200 && m_status < 300 && m_delivered) m_delivered();
    }
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override
    {
        NetworkIndicator::setEnabled(false);
        fnd::logf(fnd::LogLevel::Info, "Report not sent: %s", error.localizedDescription().c_str());
    }

private:
    std::function<void()> m_delivered;
    int m_status = 0;
};

} // namespace

bool sendLaunchReport(const std::string& reportAddress, const LaunchReportFields& fields,
    const std::optional<fnd::Data>& attach, std::function<void()> delivered)
{
    if (reportAddress.empty()) {
        fnd::log(fnd::LogLevel::Info, "No report address: the report is not sent");
        return false;
    }
    std::string base = reportAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();
    MultipartForm form(base + "/stderr");
    form.addFormField("udid", fields.udid);
    form.addFormField("app", "Lumentra");
    form.addFormField("version", fields.version);
    form.addFormField("time", fields.time);
    form.addFormField("device", fields.device);
    form.addFormField("os_version", fields.osVersion);
    form.addFormField("error", fields.error);
    // The form reads its file when the request is built: the log goes through a file of the home's, named
    // as the crash log is, readable by the user alone as the log is, and gone again once the body holds it.
    std::string attachPath;
    if (attach) {
        // The result is ignored because the directory may exist already; if it could not be made,
        // the write below fails and is handled there.
        mkdir(fnd::AppHome::temporaryPath().c_str(), 0700);
        attachPath = fnd::AppHome::temporaryPath() + "/live_report.qvcrash";
        // Without its log the report is not sent at all, and `delivered` is never called.
        if (!fnd::writeFileAtomically(attachPath, *attach, fnd::FileAccess::Private)) {
            fnd::log(fnd::LogLevel::Warning, "The crash log could not be staged for its report");
            return false;
        }
        form.addFile(attachPath, "attach");
    }
    const fnd::URLRequest request = form.mpfRequest();
    if (!attachPath.empty()) std::remove(attachPath.c_str());
    // Switched on before the connection exists, so that the delegate's switch-off cannot come
    // first and leave the indicator on.
    NetworkIndicator::setEnabled(true);
    fnd::URLConnection::connectionWithRequest(request, std::make_shared<ReportConnection>(std::move(delivered)));
    return true;
}

} // namespace lumentra
