/*
 * Lets a test watch several controllers at once: they share one log through a shared_ptr, and an
 * entry is appended at the moment a call arrives, so the order of the entries is the order of the
 * calls across controllers. Most overrides only write their entry; loading the view and the memory
 * warning also go on to the base class. Rotation questions are answered from two public flags that
 * a test sets beforehand, and the root view's frame is captured in the middle of a rotation for
 * later checks.
 */
#pragma once
// A view controller that writes each call of its life into a log shared with others, "name call argument", so
// that tests can read the order in which a road of the toolkit calls several controllers.
#include <memory>
#include <string>
#include <vector>

#include "ui/core/View.h"
#include "ui/controllers/ViewController.h"

namespace lumentra::ui::testing {

using Log = std::vector<std::string>;

inline const char* orientationName(InterfaceOrientation o)
{
    switch (o) {
    case InterfaceOrientation::Portrait:
        return "portrait";
    case InterfaceOrientation::PortraitUpsideDown:
        return "upside-down";
    case InterfaceOrientation::LandscapeLeft:
        return "left";
    case InterfaceOrientation::LandscapeRight:
        return "right";
    }
    // Reached only by a value outside the four enumerators, so the log still gets a readable
    // entry.
    return "?";
}

class RecordingController : public ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<Log> log)
        : m_name(std::move(name))
        , m_log(std::move(log))
    {
    }

    // Orientations answered yes; portrait only unless set.
    bool allowsLandscape = false;
    // Read when the question is asked, so a test may change its answer between two rotations.
    bool allowsUpsideDown = false;
    // The root view's frame when willAnimateRotation came.
    gfx::Rect frameAtWillAnimate;

    void loadView() override
    {
        // Written before the base class loads the view, so this entry precedes whatever that
        // loading causes to be logged.
        record("loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override { record("viewDidLoad"); }
    void viewWillUnload() override { record("viewWillUnload"); }
    void viewDidUnload() override { record("viewDidUnload"); }
    void viewWillAppear(bool animated) override { record("viewWillAppear", animated ? "animated" : ""); }
    void viewDidAppear(bool animated) override { record("viewDidAppear", animated ? "animated" : ""); }
    void viewWillDisappear(bool animated) override { record("viewWillDisappear", animated ? "animated" : ""); }
    void viewDidDisappear(bool animated) override { record("viewDidDisappear", animated ? "animated" : ""); }
    void didReceiveMemoryWarning() override
    {
        record("didReceiveMemoryWarning");
        ViewController::didReceiveMemoryWarning();
    }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override
    {
        // The question is logged whatever the answer, so refused orientations show in the log too.
        record("shouldAutorotate", orientationName(o));
        if (o == InterfaceOrientation::Portrait) return true;
        if (o == InterfaceOrientation::PortraitUpsideDown) return allowsUpsideDown;
        return allowsLandscape;
    }
    void willRotateToInterfaceOrientation(InterfaceOrientation o, double duration) override
    {
        // The duration is logged in tenths of a second, rounded to the nearest whole: 0.3 gives
        // int(3.5), logged as "3". This keeps floating-point digits out of the compared strings.
        record("willRotate", std::string(orientationName(o)) + " " + std::to_string(int(duration * 10 + 0.5)));
    }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation o, double) override
    {
        // Without a loaded view an empty rect is kept, and view() is not called.
        frameAtWillAnimate = isViewLoaded() ? view().frame() : gfx::Rect();
        record("willAnimateRotation", orientationName(o));
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override
    {
        record("didRotate", orientationName(from));
    }

    const std::string& name() const { return m_name; }

private:
    void record(const std::string& call, const std::string& argument = "")
    {
        // An empty argument adds no trailing space: for a controller named "a", an unanimated
        // appearance reads "a viewWillAppear" and an animated one "a viewWillAppear animated".
        m_log->push_back(m_name + " " + call + (argument.empty() ? "" : " " + argument));
    }

    std::string m_name;
    std::shared_ptr<Log> m_log;
};

// The returned controller shares ownership of the log, so passing the same pointer to several
// calls interleaves their entries in one list.
inline std::shared_ptr<RecordingController> recorder(const std::string& name, const std::shared_ptr<Log>& log)
{
    return std::make_shared<RecordingController>(name, log);
}

} // namespace lumentra::ui::testing
