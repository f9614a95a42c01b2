#pragma once
// Starts tests/peers/http_peer.py (or another peer script of that folder that writes its port as its first
// line and stops when its standard input closes) on 127.0.0.1 (a free port) for the life of the object.
#include <string>
#include <sys/types.h>

namespace lumentra::test {

class HttpPeer {
public:
    // Throws std::runtime_error when the peer does not start.
    explicit HttpPeer(const std::string& script = "http_peer.py");
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    std::string url(const std::string& pathAndQuery) const;

    // A port on 127.0.0.1 where nothing listens (held bound, without listening, until the process ends): a
    // connection to it is refused.
    static int unusedPort();

private:
    void stop();
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

} // namespace lumentra::test
