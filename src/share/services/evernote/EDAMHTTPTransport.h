#pragma once
// The note service's Thrift calls over HTTP: each call's bytes are gathered, POSTed as one "application/x-thrift"
// request through the platform's synchronous loading, and its reply read back from memory. The calling thread
// blocks for the exchange (never the main thread's run loop: the sharer calls from a thread of its own).
//
// A reply counts only when it arrives whole with status 200 and holds at most MaximumReplyLength bytes; a load
// falls silent for at most IdleTimeout seconds. Anything else raises TTransportException, as do reads past the
// reply's end, so a short or garbled reply ends the call with an exception rather than with made-up values.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

namespace lumentra {

class EDAMHTTPTransport : public apache::thrift::transport::TTransport {
public:
    static constexpr double IdleTimeout = 60;
    static constexpr uint64_t MaximumReplyLength = 16 * 1024 * 1024;

    explicit EDAMHTTPTransport(std::string url, double idleTimeout = IdleTimeout);

    bool isOpen() const override { return true; }
    void open() override { }
    void close() override { }
    uint32_t read_virt(uint8_t* buffer, uint32_t length) override;
    void write_virt(const uint8_t* buffer, uint32_t length) override;
    // Sends what was written and takes the reply in place of the one before.
    void flush() override;

    const std::string& url() const { return m_url; }
    // Takes `reply` as the answer to the call written last, as flush does once the service answers.
    void takeReply(std::vector<uint8_t> reply);

private:
    const std::string m_url;
    const double m_idleTimeout;
    std::vector<uint8_t> m_request;
    std::vector<uint8_t> m_reply;
    size_t m_readOffset = 0;
};

// The binary protocol the service speaks over a transport to `url`, its strings and containers bounded so that a
// length read from a reply never asks for more than the reply could hold.
std::shared_ptr<apache::thrift::protocol::TProtocol> EDAMBinaryProtocol(
    const std::string& url, double idleTimeout = EDAMHTTPTransport::IdleTimeout);
std::shared_ptr<apache::thrift::protocol::TProtocol> EDAMBinaryProtocol(std::shared_ptr<EDAMHTTPTransport> transport);

} // namespace lumentra
