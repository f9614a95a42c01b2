/*
 * Carries each Thrift call between two buffers in memory: writes pile up in m_request, flush
 * trades them for m_reply, and reads move m_readOffset through that reply. A call therefore has to
 * write, flush and read in that order, and the next flush discards whatever was left unread. Each
 * new reply also resets the transport's count of remaining bytes, which the checking protocol on
 * top consults before it accepts a container's length. Nothing here is locked, so one transport
 * serves one call at a time.
 */
#include "share/services/evernote/EDAMHTTPTransport.h"

#include <algorithm>
#include <cstring>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/protocol/TVirtualProtocol.h>
#include <thrift/transport/TTransportException.h>

#include "foundation/net/URLConnection.h"

namespace lumentra {

using apache::thrift::protocol::TBinaryProtocolT;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;
using apache::thrift::protocol::TVirtualProtocol;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;

namespace {

// More elements than any reply of the four calls holds (a user has at most a few hundred notebooks).
constexpr int32_t kContainerLimit = 100000;

// The binary protocol, reading every type and message kind byte as a number first: the stock reader turns any byte
// into its enumerations, and a byte that names none is then no value of them at all. Such a byte is bad data.
class CheckedBinaryProtocol : public TVirtualProtocol<CheckedBinaryProtocol, TBinaryProtocolT<TTransport>> {
public:
    explicit CheckedBinaryProtocol(std::shared_ptr<TTransport> transport)
        : TVirtualProtocol(std::move(transport))
    {
        // No string can be longer than the whole reply, so the reply's limit serves here too;
        // 16777216 fits an int32_t.
        setStringSizeLimit(static_cast<int32_t>(EDAMHTTPTransport::MaximumReplyLength));
        setContainerSizeLimit(kContainerLimit);
        setStrict(true, true);
    }

    // This and the readers below hide the base's methods of the same name. TVirtualProtocol
    // forwards the virtual calls to them by static dispatch, so a changed name or signature would
    // quietly bring the stock reader back.
    uint32_t readMessageBegin(std::string& name, TMessageType& messageType, int32_t& seqid)
    {
        int32_t header;
        uint32_t result = readI32(header);
        // The upper half carries the version and the lowest byte the kind: 0x80010002 passes as a
        // reply, kind 2. The comparison is made unsigned because the header reads as a negative
        // int32_t.
        if ((static_cast<uint32_t>(header) & 0xffff0000u) != 0x80010000u)
            throw TProtocolException(TProtocolException::BAD_VERSION, "Bad version identifier");
        const int32_t kind = header & 0xff;
        if (kind < apache::thrift::protocol::T_CALL || kind > apache::thrift::protocol::T_ONEWAY)
            throw TProtocolException(TProtocolException::INVALID_DATA, "Unknown message type");
        messageType = static_cast<TMessageType>(kind);
        result += readString(name);
        result += readI32(seqid);
        return result;
    }

    uint32_t readFieldBegin(std::string& name, TType& fieldType, int16_t& fieldId)
    {
        (void)name;
        uint32_t result = readType(fieldType);
        fieldId = 0;
        // A stop byte ends the struct and no id follows it; reading one would eat two bytes of
        // whatever comes next.
        if (fieldType != apache::thrift::protocol::T_STOP) result += readI16(fieldId);
        return result;
    }

    uint32_t readMapBegin(TType& keyType, TType& valueType, uint32_t& size)
    {
        uint32_t result = readType(keyType);
        result += readType(valueType);
        return result + readSize(size);
    }

    uint32_t readListBegin(TType& elementType, uint32_t& size)
    {
        const uint32_t result = readType(elementType);
        return result + readSize(size);
    }

    uint32_t readSetBegin(TType& elementType, uint32_t& size)
    {
        const uint32_t result = readType(elementType);
        return result + readSize(size);
    }

private:
    uint32_t readType(TType& type)
    {
        int8_t byte;
        const uint32_t result = readByte(byte);
        // The values 5 and 7 are left out because TType has no such members. Bytes from 0x80 up
        // read as negative and end in the default as well.
        switch (byte) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
            type = static_cast<TType>(byte);
            return result;
        default:
            throw TProtocolException(TProtocolException::INVALID_DATA, "Unknown field type");
        }
    }

    // A container's length, bounded by the limit and by the bytes left in the reply (each element takes one or more).
    uint32_t readSize(uint32_t& size)
    {
        int32_t length;
        const uint32_t result = readI32(length);
        // The sign is tested before the cast, which would turn -1 into 4294967295. The two later
        // tests catch different lies: 5000 elements with 200 bytes left pass the fixed limit but
        // not the check against the reply.
        if (length < 0) throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
        if (length > kContainerLimit) throw TProtocolException(TProtocolException::SIZE_LIMIT);
        trans_->checkReadBytesAvailable(length);
        size = static_cast<uint32_t>(length);
        return result;
    }
};

} // namespace

EDAMHTTPTransport::EDAMHTTPTransport(std::string url, double idleTimeout)
    : m_url(std::move(url))
    , m_idleTimeout(idleTimeout)
{
}

// Only gathers: the protocol writes a message in many small pieces, and none leaves before flush.
void EDAMHTTPTransport::write_virt(const uint8_t* buffer, uint32_t length)
{
    m_request.insert(m_request.end(), buffer, buffer + length);
}

// May hand over less than asked: with 4 bytes left, a request for 10 gets 4, and the next one
// throws. A request for 0 bytes at the end returns 0 without throwing.
uint32_t EDAMHTTPTransport::read_virt(uint8_t* buffer, uint32_t length)
{
    const size_t available = m_reply.size() - m_readOffset;
    if (length > 0 && available == 0)
        throw TTransportException(TTransportException::END_OF_FILE, "The reply ended early.");
    const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(length, available));
    std::memcpy(buffer, m_reply.data() + m_readOffset, taken);
    m_readOffset += taken;
    // Keeps the base's count of remaining bytes in step with m_readOffset; otherwise container
    // lengths would be measured against bytes already read.
    countConsumedMessageBytes(taken);
    return taken;
}

void EDAMHTTPTransport::flush()
{
    fnd::URLRequest request(m_url, fnd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, m_idleTimeout);
    request.setHTTPMethod("POST");
    request.setValue("application/x-thrift", "Content-Type");
    request.setValue("application/x-thrift", "Accept");
    request.setMaximumBodyLength(MaximumReplyLength);
    request.setHTTPBody(std::move(m_request));
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Both buffers are
    // reset before the exchange, so a failed one leaves neither an old request to be sent again
    // nor an old reply to be read.
    m_request.clear();
    m_reply.clear();
    m_readOffset = 0;

    fnd::HTTPURLResponse response;
    fnd::Error error;
    std::optional<fnd::Data> body = fnd::URLConnection::sendSynchronousRequest(request, &response, &error);
    // No body at all means the load failed. An empty body with status 200 gets past here and fails
    // at the first read instead.
    if (!body) throw TTransportException(TTransportException::UNKNOWN, error.localizedDescription());
    if (response.statusCode() != 200)
        throw TTransportException(
            TTransportException::UNKNOWN, "The service answered HTTP " + std::to_string(response.statusCode()) + ".");
    takeReply(std::move(*body));
}

void EDAMHTTPTransport::takeReply(std::vector<uint8_t> reply)
{
    m_reply = std::move(reply);
    m_readOffset = 0;
    // The protocol checks every length it reads against what is left of this reply.
    resetConsumedMessageSize();
    // The call without an argument first restores the configured maximum. A sized call can only
    // lower the known size, so without that step a 5000-byte reply after a 200-byte one would be
    // refused.
    resetConsumedMessageSize(static_cast<long>(m_reply.size()));
}

std::shared_ptr<apache::thrift::protocol::TProtocol> EDAMBinaryProtocol(const std::string& url, double idleTimeout)
{
    return EDAMBinaryProtocol(std::make_shared<EDAMHTTPTransport>(url, idleTimeout));
}

// A caller that keeps its own pointer to the transport can pass bytes to takeReply and have them
// decoded under the same checks as a reply from the network.
std::shared_ptr<apache::thrift::protocol::TProtocol> EDAMBinaryProtocol(std::shared_ptr<EDAMHTTPTransport> transport)
{
    return std::make_shared<CheckedBinaryProtocol>(std::move(transport));
}

} // namespace lumentra
