#pragma once
// What one thumbnail load hands back to its record: the bytes of the picture, or none. Written by the load on its
// queue thread before it hands the holder to the main thread, read there afterwards.
#include <optional>

#include "foundation/Value.h"

namespace lumentra {

class DataRequest {
public:
    // `requestOptions`: an array carried along for the caller; the catalog's records pass none.
    explicit DataRequest(fnd::Value requestOptions = {});

    const std::optional<fnd::Data>& callbackData() const { return m_callbackData; }
    void setCallbackData(std::optional<fnd::Data> data) { m_callbackData = std::move(data); }

    const fnd::Value& requestOptions() const { return m_requestOptions; }

private:
    std::optional<fnd::Data> m_callbackData;
    fnd::Value m_requestOptions;
};

} // namespace lumentra
