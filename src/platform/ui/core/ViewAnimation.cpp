/*
 * Turns view changes made inside a block into animations. willChange stores each property's old
 * value in the innermost block on g_open; commitAnimations pops that block, and commit reads the
 * new values, writes the old ones back and starts an Animation that ticks through step and ends in
 * finish. g_owners names the one group that may move a property, so step and finish skip what
 * another group or a direct set has taken. Writes go through the views' ordinary setters, and
 * g_applying keeps those from being recorded or taken for outside sets.
 */
#include "ui/core/ViewAnimation.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/RunLoop.h"
#include "graphics/Color.h"
#include "graphics/Rect.h"
#include "ui/core/LayerTransaction.h"
#include "ui/core/View.h"

namespace lumentra::ui {

namespace {

// One shape for every property: read fills only the field its property uses and leaves the rest at
// their defaults, so values can be compared and mixed whole without knowing the property.
struct Value {
    gfx::Rect rect;
    double number = 0;
    std::optional<gfx::Color> color;
    gfx::AffineTransform transform;

    bool operator==(const Value& other) const
    {
        return rect == other.rect && number == other.number && color == other.color && transform == other.transform;
    }
};

// The view is held weakly, so an animation never keeps it alive. `to` stays blank until commit
// reads it.
struct Change {
    std::weak_ptr<View> view;
    ViewAnimation::Property property;
    Value from;
    Value to;
    // What the animation last put on the view.
    Value shown;
};

struct Group;
using Key = std::pair<const View*, ViewAnimation::Property>;

// An open block, then the running animation made of it.
struct Group {
    std::string identifier;
    double duration = ViewAnimation::kDefaultDuration;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    ViewAnimation::DidStop didStop;
    ViewAnimation::Completion completion;
    uint32_t options = ViewAnimationOptionAllowUserInteraction | ViewAnimationOptionBeginFromCurrentState;
    std::vector<Change> changes;
    // The views kept from touches while the group runs.
    std::vector<std::weak_ptr<View>> blocked;
    std::shared_ptr<Animation> animation;
    // Set when another group takes over even one property; finish then reports false although the
    // animation ran its full time.
    bool interrupted = false;
};

// Innermost block last. A nested block starts from the default settings, not its parent's, and is
// committed on its own.
std::vector<std::shared_ptr<Group>> g_open;
// Which running group moves each animated property now.
std::map<Key, std::weak_ptr<Group>> g_owners;
// Set while an animation itself applies values, so that an open block does not record them.
bool g_applying = false;

Value read(const View& view, ViewAnimation::Property property)
{
    switch (property) {
    case ViewAnimation::Property::Frame:
        return { view.frame(), 0, {}, {} };
    case ViewAnimation::Property::Bounds:
        return { view.bounds(), 0, {}, {} };
    case ViewAnimation::Property::Alpha:
        return { {}, view.alpha(), {}, {} };
    case ViewAnimation::Property::BackgroundColor:
        return { {}, 0, view.backgroundColor(), {} };
    case ViewAnimation::Property::Transform:
        return { {}, 0, {}, view.transform() };
    }
    return {};
}

void write(View& view, ViewAnimation::Property property, const Value& value)
{
    // The earlier flag is put back rather than cleared, so a write nested in another does not end
    // the outer one's protection.
    const bool wasApplying = std::exchange(g_applying, true);
    switch (property) {
    case ViewAnimation::Property::Frame:
        view.setFrame(value.rect);
        break;
    case ViewAnimation::Property::Bounds:
        view.setBounds(value.rect);
        break;
    case ViewAnimation::Property::Alpha:
        view.setAlpha(value.number);
        break;
    case ViewAnimation::Property::BackgroundColor:
        view.setBackgroundColor(value.color);
        break;
    case ViewAnimation::Property::Transform:
        view.setTransform(value.transform);
        break;
    }
    g_applying = wasApplying;
}

double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

// At t = 0.25 a number going from 10 to 30 gives 10 + 20 * 0.25 = 15.
Value between(const Value& from, const Value& to, double t)
{
    Value value;
    value.rect = gfx::Rect(mix(from.rect.x(), to.rect.x(), t), mix(from.rect.y(), to.rect.y(), t),
        mix(from.rect.width(), to.rect.width(), t), mix(from.rect.height(), to.rect.height(), t));
    value.number = mix(from.number, to.number, t);
    if (from.color || to.color) {
        // No colour is clear: the colour fades in or out in the other's hue.
        const gfx::Color a = from.color ? *from.color : to.color->withAlpha(0);
        const gfx::Color b = to.color ? *to.color : from.color->withAlpha(0);
        value.color = gfx::Color(
            mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t), mix(a.alpha, b.alpha, t));
    }
    // At the end the target is copied as it is: fading red to no colour would otherwise leave a
    // red of alpha 0, which does not equal an unset colour.
    if (t >= 1) value.color = to.color;
    const gfx::AffineTransform& a = from.transform;
    const gfx::AffineTransform& b = to.transform;
    // The six matrix entries each move in a straight line; no angle or scale is worked out from
    // them.
    value.transform = t >= 1 ? b
                             : gfx::AffineTransform { mix(a.a, b.a, t), mix(a.b, b.b, t), mix(a.c, b.c, t),
                                   mix(a.d, b.d, t), mix(a.tx, b.tx, t), mix(a.ty, b.ty, t) };
    return value;
}

bool owns(const std::shared_ptr<Group>& group, const Change& change, View* view)
{
    auto it = g_owners.find({ view, change.property });
    return it != g_owners.end() && it->second.lock() == group;
}

// `shown` is kept up to date at every tick because didSet may have to put the view back there.
void step(const std::shared_ptr<Group>& group, double fraction)
{
    for (Change& change : group->changes) {
        auto view = change.view.lock();
        if (!view || !owns(group, change, view.get())) continue;
        change.shown = between(change.from, change.to, fraction);
        write(*view, change.property, change.shown);
    }
}

void finish(const std::shared_ptr<Group>& group, bool finished)
{
    // Emptying the list first makes each counted block be released once.
    for (const auto& weak : std::exchange(group->blocked, {}))
        if (auto view = weak.lock()) ViewAnimation::blockTouches(*view, false);
    for (const Change& change : group->changes) {
        auto view = change.view.lock();
        if (!view || !owns(group, change, view.get())) continue;
        // A cancelled animation leaves the view where the block put it, as the platform's model does.
        write(*view, change.property, change.to);
        g_owners.erase({ view.get(), change.property });
    }
    finished = finished && !group->interrupted;
    // The handlers come last, when touches are released and ownership is given up, so an animation
    // they start on the same property finds no previous owner.
    if (group->completion) group->completion(finished);
    if (group->didStop) group->didStop(group->identifier, finished);
}

void run(const std::shared_ptr<Group>& group)
{
    group->animation = Animation::start(
        group->duration, group->curve, [group](double fraction) { step(group, fraction); },
        [group](bool finished) {
            // The animation holds the group; let the cycle go once done.
            auto held = group;
            // Dropping the animation can destroy this callback along with its captured group; the
            // local copy keeps the group alive through finish.
            held->animation.reset();
            finish(held, finished);
        });
}

void commit(const std::shared_ptr<Group>& group)
{
    // All targets are read before any old value is written back, since writing a frame also alters
    // the bounds. Changes that end where they began (alpha 1, then 0.5, then 1) are dropped, as
    // are those of dead views.
    std::erase_if(group->changes, [](Change& change) {
        auto view = change.view.lock();
        if (!view) return true;
        change.to = read(*view, change.property);
        return change.from == change.to;
    });
    // With nothing left to move, the handlers run inside this call, without waiting for the delay.
    if (group->changes.empty()) {
        if (group->completion) group->completion(true);
        if (group->didStop) group->didStop(group->identifier, true);
        return;
    }
    for (Change& change : group->changes) {
        auto view = change.view.lock();
        const Key key { view.get(), change.property };
        if (auto previous = g_owners[key].lock(); previous && previous != group) {
            previous->interrupted = true;
            // Say the other group moves alpha from 0 to 1 and has reached 0.4: with the option
            // this change starts at the recorded 0.4, without it at 1.
            if (!(group->options & ViewAnimationOptionBeginFromCurrentState)) {
                // From where the other animation was going.
                for (const Change& other : previous->changes)
                    if (other.property == change.property && other.view.lock() == view) change.from = other.to;
            }
        }
        g_owners[key] = group;
        // Gives didSet a value to restore before the first tick, which a delay may hold off.
        change.shown = change.from;
        write(*view, change.property, change.from);
        // A view with both frame and alpha changed is blocked once per group, matching the single
        // release in finish.
        if (!(group->options & ViewAnimationOptionAllowUserInteraction)
            && std::none_of(
                group->blocked.begin(), group->blocked.end(), [&](const auto& weak) { return weak.lock() == view; })) {
            ViewAnimation::blockTouches(*view, true);
            group->blocked.push_back(view);
        }
    }
    // During the delay only the posted closure keeps the group alive, as g_owners holds it weakly.
    // The properties are already owned and sit at their starting values.
    if (group->delay > 0 && Animation::areAnimationsEnabled())
        fnd::RunLoop::main().perform([group] { run(group); }, group->delay);
    else
        run(group);
}

} // namespace

void ViewAnimation::animate(
    double duration, const Block& animations, Completion completion, double delay, AnimationCurve curve)
{
    // The settings go in before the block runs, so the block can still override them with the
    // setAnimation calls.
    beginAnimations();
    setAnimationDuration(duration);
    setAnimationDelay(delay);
    setAnimationCurve(curve);
    g_open.back()->completion = std::move(completion);
    if (animations) animations();
    commitAnimations();
}

void ViewAnimation::animate(
    double duration, double delay, uint32_t options, const Block& animations, Completion completion)
{
    beginAnimations();
    setAnimationDuration(duration);
    setAnimationDelay(delay);
    // Replaces both default bits: ViewAnimationOptionNone turns touches off and starts from the
    // other animation's target.
    g_open.back()->options = options;
    g_open.back()->completion = std::move(completion);
    if (animations) animations();
    commitAnimations();
}

void ViewAnimation::blockTouches(View& view, bool block)
{
    // Two groups blocking the same view count 1, 2, 1, 0, so every true needs its own false.
    view.m_animationTouchBlocks += block ? 1 : -1;
}

void ViewAnimation::didSet(View& view, Property property)
{
    // Must be called after the change, as the view's present value is compared below. A set inside
    // a block with actions disabled also gets past this line.
    if (g_owners.empty() || g_applying || isRecording()) return;
    // Frame and bounds share the size (and setting the bounds moves the frame): a set of one lets an animation
    // of the other go when it put that one off its way.
    const auto let = [&](Property moved, bool restore) {
        // With alpha on its way from 0 to 1 and shown at 0.4, a set to 1 is put back to 0.4 and
        // the group keeps it; a set to 0.7 breaks out, the entry is erased and the view stays at
        // 0.7.
        auto it = g_owners.find({ &view, moved });
        if (it == g_owners.end()) return;
        if (const auto group = it->second.lock()) {
            for (const Change& change : group->changes) {
                if (change.property != moved || change.view.lock().get() != &view) continue;
                if (!(read(view, moved) == change.to)) break;
                // Put where the animation is going: it goes on from where it was.
                if (restore) write(view, moved, change.shown);
                return;
            }
        }
        g_owners.erase(it);
    };
    let(property, true);
    // The sibling is only checked, not restored: writing its shown value would resize what was
    // just set.
    if (property == Property::Frame) let(Property::Bounds, false);
    if (property == Property::Bounds) let(Property::Frame, false);
}

void ViewAnimation::beginAnimations(std::string identifier)
{
    auto group = std::make_shared<Group>();
    group->identifier = std::move(identifier);
    g_open.push_back(std::move(group));
}

void ViewAnimation::setAnimationDuration(double seconds)
{
    if (!g_open.empty()) g_open.back()->duration = seconds;
}

void ViewAnimation::setAnimationDelay(double seconds)
{
    if (!g_open.empty()) g_open.back()->delay = seconds;
}

void ViewAnimation::setAnimationCurve(AnimationCurve curve)
{
    if (!g_open.empty()) g_open.back()->curve = curve;
}

void ViewAnimation::setAnimationDidStop(DidStop handler)
{
    if (!g_open.empty()) g_open.back()->didStop = std::move(handler);
}

void ViewAnimation::commitAnimations()
{
    if (g_open.empty()) return;
    // The block leaves the stack before commit, which may call the handlers at once; their changes
    // must not be recorded into it.
    std::shared_ptr<Group> group = std::move(g_open.back());
    g_open.pop_back();
    commit(group);
}

bool ViewAnimation::isRecording()
{
    return !g_open.empty() && !g_applying && !LayerTransaction::disableActions();
}

void ViewAnimation::willChange(View& view, Property property)
{
    if (!isRecording()) return;
    Group& group = *g_open.back();
    // Only the first change counts: alpha 1, then 0.5, then 0.2 keeps 1 as its start, and commit
    // reads 0.2 as its target.
    for (const Change& change : group.changes)
        if (change.property == property && change.view.lock().get() == &view) return;
    // Must run before the setter stores the new value. A view not owned by a shared_ptr yields an
    // empty weak pointer, so commit drops the change and the view keeps its new value at once.
    group.changes.push_back({ view.weak_from_this(), property, read(view, property), {} });
}

} // namespace lumentra::ui
