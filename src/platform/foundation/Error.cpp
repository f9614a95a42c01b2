/*
 * Turns an error into text, and into a Value and back. Wrapping puts a copy of the error in a
 * private object; unwrapping accepts only an object of that class, so any other Value gives
 * nullopt, under the underlying-error key too.
 */
#include "foundation/Error.h"

namespace lumentra::fnd {

std::string Error::localizedDescription() const
{
    // A description that is not a string counts as absent: domain "D" with code 5 then gives the
    // general sentence ending in "(D error 5.)".
    if (const Value* d = m_userInfo.find(NSLocalizedDescriptionKey); d && d->isString()) return d->asString();
    return "The operation couldn\u2019t be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}

namespace {

class ErrorObject final : public Object {
public:
    explicit ErrorObject(Error error)
        : m_error(std::move(error))
    {
    }
    std::string className() const override { return "NSError"; }
    std::string description() const override { return m_error.description(); }
    const Error& error() const { return m_error; }

private:
    Error m_error;
};

} // namespace

Value Error::toValue() const
{
    return Value::object(std::make_shared<ErrorObject>(*this));
}

std::optional<Error> Error::fromValue(const Value& value)
{
    if (const auto* object = dynamic_cast<const ErrorObject*>(value.asObject())) return object->error();
    return std::nullopt;
}

std::optional<Error> Error::underlyingError() const
{
    const Value* underlying = m_userInfo.find(NSUnderlyingErrorKey);
    return underlying ? fromValue(*underlying) : std::nullopt;
}

std::string Error::description() const
{
    return "Error Domain=" + m_domain + " Code=" + std::to_string(m_code) + " \"" + localizedDescription() + "\"";
}

} // namespace lumentra::fnd
