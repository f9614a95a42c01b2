/*
 * Records errors as a chain and counts nesting levels for the reader and writer.
 */
#include "util/json/trace/TRJsonBase.h"

namespace lumentra {

void TRJsonBase::addErrorWithCode(unsigned code, std::string description)
{
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::NSLocalizedDescriptionKey, std::move(description));
    if (!m_errorTrace.empty()) info.set(fnd::NSUnderlyingErrorKey, m_errorTrace.back().toValue());
    m_errorTrace.emplace_back(TRJsonErrorDomain, static_cast<long>(code), std::move(info));
}

bool TRJsonBase::enterLevel()
{
    // The level is counted before the test, so a limit of 512 admits level 512 and refuses 513. A
    // refusal leaves the count raised; the next operation starts again from zero.
    ++m_depth;
    unsigned limit = m_maxDepth ? m_maxDepth : TRJsonUnlimitedDepthCap;
    if (m_depth > limit) {
        addErrorWithCode(TRJsonErrorNestedTooDeep, "Nested too deep");
        return false;
    }
    return true;
}

std::string describeErrorTrace(const std::vector<fnd::Error>& trace)
{
    std::string out = "(";
    for (size_t i = 0; i < trace.size(); ++i) out += (i ? ", " : "") + trace[i].description();
    return out + ")";
}

} // namespace lumentra
