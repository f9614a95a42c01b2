/*
 * Passes close and reset on to the owned SQLite handle and formats the statement's address, use
 * count and query as text.
 */
#include "store/db/SQStatement.h"

#include "foundation/Text.h"

namespace lumentra {

int SQStatement::close()
{
    return m_statement.finalize();
}

int SQStatement::reset()
{
    return m_statement.reset();
}

std::string SQStatement::description() const
{
    return fnd::format(
        "<SQStatement: %p> %ld hit(s) for query %s", static_cast<const void*>(this), m_useCount, m_query.c_str());
}

} // namespace lumentra
