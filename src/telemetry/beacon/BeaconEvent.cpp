/*
 * Gives an event two outward forms: a keyed archive that can be read back, and a compact binary
 * record for the report. The constructor dates and numbers the event; whoever ends it sets the
 * public field ended, on which isUnterminated and duration depend. registerArchiveClass has to run
 * before archived events are read, since its factory mirrors encodeWithCoder key for key. Nothing
 * here locks the fields.
 */
#include "telemetry/beacon/BeaconEvent.h"

#include <mutex>

#include "foundation/KeyedUnarchiver.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconProtocolData.h"

namespace lumentra {

namespace {

constexpr int64_t kEventLogCounter = 2;

// A value as its description writes it ("42" for the number 42, the text of a string).
std::string describe(const fnd::Value& value)
{
    if (value.isDate()) return fnd::Date { value.asDate() }.description();
    return value.description();
}

} // namespace

BeaconEvent::BeaconEvent(std::string eventName, bool isTimed, fnd::Value eventParameters)
    : name(std::move(eventName))
    , started(fnd::Date::now())
    , timed(isTimed)
    , parameters(std::move(eventParameters))
    , eventLogId(BeaconAutoIncrement::instance().nextCountFor(kEventLogCounter))
{
}

void BeaconEvent::registerArchiveClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fnd::KeyedUnarchiver::registerClass("BeaconEvent", [](fnd::KeyedUnarchiver& coder) {
            // The private default constructor takes no number from the shared counter, so reading
            // old events leaves the numbering of new ones alone.
            std::shared_ptr<BeaconEvent> event(new BeaconEvent());
            event->name = coder.decodeObjectOfType("name", fnd::ValueType::String).asString();
            fnd::Value started = coder.decodeObjectOfType("started", fnd::ValueType::Date);
            event->started = fnd::Date { started.asDate() };
            fnd::Value ended = coder.decodeObjectOfType("ended", fnd::ValueType::Date);
            // An event archived while still open holds null here and stays open after reading.
            if (ended.isDate()) event->ended = fnd::Date { ended.asDate() };
            event->timed = coder.decodeBool("timed");
            event->parameters = coder.decodeObjectOfType("parameters", fnd::ValueType::Dictionary);
            event->automaticallyEnded = coder.decodeBool("automaticallyEnded");
            fnd::Value id = coder.decodeObjectOfType("eventLogId", fnd::ValueType::Number);
            if (id.isNumber()) event->eventLogId = id.asInt();
            return std::shared_ptr<fnd::Coding>(std::move(event));
        });
    });
}

bool BeaconEvent::isUnterminated() const
{
    return timed && !ended;
}

int32_t BeaconEvent::startOffsetFromSessionStart(const fnd::Date& sessionStart) const
{
    // An event started 1.5 seconds into the session gives 1500.
    return BeaconProtocolData::clampToInt32(BeaconProtocolData::timeIntervalFrom(sessionStart, started));
}

int32_t BeaconEvent::duration() const
{
    // An open timed event also counts as 0, so a record cannot tell it from an untimed one.
    // Started at 10.0 and ended at 12.5 seconds, a timed event gives 2500.
    if (!timed || !ended) return 0;
    return BeaconProtocolData::clampToInt32(BeaconProtocolData::timeIntervalFrom(started, ended));
}

fnd::Data BeaconEvent::dataRelativeToSessionStart(const fnd::Date& sessionStart) const
{
    fnd::Data data;
    // The order of the appends is the record's layout: the parameter count must precede the pairs,
    // and the two times close it. A missing id is written as 0, and of a larger id only the low 16
    // bits go out, so 65537 becomes 1.
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(eventLogId.value_or(0)), data);
    BeaconProtocolData::appendString(std::string_view(name), data);
    const fnd::Dictionary& items = parameters.asDictionary();
    BeaconProtocolData::appendUshort(static_cast<uint16_t>(items.size()), data);
    for (const auto& [key, value] : items) {
        BeaconProtocolData::appendString(std::string_view(key), data);
        BeaconProtocolData::appendString(std::string_view(describe(value)), data);
    }
    BeaconProtocolData::appendLong(startOffsetFromSessionStart(sessionStart), data);
    BeaconProtocolData::appendLong(duration(), data);
    return data;
}

void BeaconEvent::encodeWithCoder(fnd::KeyedArchiver& coder) const
{
    coder.encodeObject(fnd::Value(name), "name");
    coder.encodeObject(fnd::Value::date(started.secondsSinceReferenceDate), "started");
    // Missing values are stored as null, which the factory's type checks turn back into none. A
    // key renamed here must be renamed in the factory as well.
    coder.encodeObject(ended ? fnd::Value::date(ended->secondsSinceReferenceDate) : fnd::Value(), "ended");
    coder.encodeBool(timed, "timed");
    coder.encodeObject(parameters, "parameters");
    coder.encodeBool(automaticallyEnded, "automaticallyEnded");
    coder.encodeObject(eventLogId ? fnd::Value::integer(*eventLogId) : fnd::Value(), "eventLogId");
}

} // namespace lumentra
