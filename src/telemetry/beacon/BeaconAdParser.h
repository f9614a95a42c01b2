#pragma once
// What reads the ad blocks of a report's reply: one object per kind of ad (app circle, video, app spot,
// re-engagement), handed to BeaconSession's parser setters by whoever shows the ads. The program itself has none.
#include <cstddef>

#include "foundation/Value.h"

namespace lumentra {

class BeaconAdParser {
public:
    virtual ~BeaconAdParser() = default;
    // Reads the block that starts at `offset` of the reply's `body` (its tag first) and answers the offset just past
    // what it consumed. Called on the sending thread.
    virtual size_t parseData(const fnd::Data& body, size_t offset) = 0;
};

} // namespace lumentra
