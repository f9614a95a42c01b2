#pragma once
// The status bar's network activity indicator, counted: visible while at least one transfer anywhere in the
// process has turned it on and not yet off. Safe from any thread.
namespace lumentra {

class NetworkIndicator {
public:
    NetworkIndicator() = delete;

    // Yes counts a transfer in and shows the indicator; No counts one out and hides it when the count comes
    // to exactly 0. The count is not clamped: an unmatched off takes it below 0, and the indicator then stays
    // as it is until a later off brings the count back to 0.
    static void setEnabled(bool enabled);

    // Transfers counted in now; for tests.
    static int count();
};

} // namespace lumentra
