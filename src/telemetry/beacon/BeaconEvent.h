#pragma once
// One logged event of an analytics session: its name and parameters, when it started and, for a timed event, when
// it ended; archived with its session and turned into the session report's binary record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Value.h"

namespace lumentra {

class BeaconEvent : public fnd::Coding {
public:
    // Started now, open, and numbered with the next value of counter 2 of the shared counters
    // (BeaconAutoIncrement). `parameters` is a dictionary, or null for none.
    explicit BeaconEvent(std::string name, bool timed = false, fnd::Value parameters = fnd::Value());

    // Lets archives make events (the class "BeaconEvent"); any number of calls.
    static void registerArchiveClass();

    std::string name;
    fnd::Date started;
    std::optional<fnd::Date> ended;
    bool timed = false;
    // The session ended it because the session itself ended.
    bool automaticallyEnded = false;
    fnd::Value parameters;
    // The event's number within its session; none only for an archive that held none.
    std::optional<int64_t> eventLogId;

    // Timed and not yet ended.
    bool isUnterminated() const;
    // Milliseconds from the session's start to this event's, as a record keeps them (32 bits, clamped).
    int32_t startOffsetFromSessionStart(const fnd::Date& sessionStart) const;
    // For a timed event that has ended, the milliseconds it lasted (32 bits, clamped); otherwise 0.
    int32_t duration() const;
    // The event's binary record: log id, name, parameter count, each parameter's key and value as text, start
    // offset and duration.
    fnd::Data dataRelativeToSessionStart(const fnd::Date& sessionStart) const;

    std::string className() const override { return "BeaconEvent"; }
    void encodeWithCoder(fnd::KeyedArchiver& coder) const override;

private:
    BeaconEvent() = default;
};

} // namespace lumentra
