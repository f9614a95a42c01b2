#pragma once
// What the trace reader and writer share: the list of errors of the last operation and the nesting limit.
//
// Each error is in the domain "org.velmoran.JSON.ErrorDomain" with the message under NSLocalizedDescriptionKey;
// every error but the first carries the one recorded just before it under NSUnderlyingErrorKey. The trace
// therefore lists the innermost failure first and each enclosing context after it.
#include <string>
#include <vector>

#include "foundation/Error.h"

namespace lumentra {

inline constexpr const char* TRJsonErrorDomain = "org.velmoran.JSON.ErrorDomain";

enum TRJsonErrorCode : unsigned {
    TRJsonErrorUnsupportedValue = 1,
    TRJsonErrorBadNumber = 2,
    TRJsonErrorSyntax = 3,
    TRJsonErrorFragment = 4,
    TRJsonErrorControlCharacter = 5,
    TRJsonErrorUnicodeEscape = 6,
    TRJsonErrorNestedTooDeep = 7,
    TRJsonErrorIllegalEscape = 8,
    TRJsonErrorTrailingComma = 9,
    TRJsonErrorTrailingGarbage = 10,
    TRJsonErrorEndOfInput = 11,
    TRJsonErrorNoInput = 12,
};

inline constexpr unsigned TRJsonDefaultMaxDepth = 512;
// With `maxDepth` 0 ("no limit") nesting still stops here, so that no text or container exhausts the stack.
inline constexpr unsigned TRJsonUnlimitedDepthCap = 2048;

class TRJsonBase {
public:
    virtual ~TRJsonBase() = default;

    // The nesting limit; 0 means none (up to TRJsonUnlimitedDepthCap).
    virtual unsigned maxDepth() const { return m_maxDepth; }
    virtual void setMaxDepth(unsigned maxDepth) { m_maxDepth = maxDepth; }
    // The errors of the last operation, oldest (innermost) first; empty when it raised none.
    const std::vector<fnd::Error>& errorTrace() const { return m_errorTrace; }
    unsigned depth() const { return m_depth; }

protected:
    void addErrorWithCode(unsigned code, std::string description);
    void clearErrorTrace() { m_errorTrace.clear(); }
    void setErrorTrace(std::vector<fnd::Error> trace) { m_errorTrace = std::move(trace); }
    // Enters one level of nesting; false (with "Nested too deep") past the limit.
    bool enterLevel();
    void leaveLevel() { --m_depth; }

    unsigned m_depth = 0;

private:
    unsigned m_maxDepth = TRJsonDefaultMaxDepth;
    std::vector<fnd::Error> m_errorTrace;
};

// "(error, error, …)" for logs.
std::string describeErrorTrace(const std::vector<fnd::Error>& trace);

} // namespace lumentra
