#include "peers/HttpPeer.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace lumentra::test {

HttpPeer::HttpPeer(const std::string& scriptName)
{
    int toPeer[2], fromPeer[2];
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string script = sourceDir() + "/tests/peers/" + scriptName;
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        dup2(toPeer[0], STDIN_FILENO);
        dup2(fromPeer[1], STDOUT_FILENO);
        // -B: the peers import a module beside them, and the source tree gets no compiled copy of it.
        execl("/usr/bin/python3", "python3", "-B", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    m_stdin = toPeer[1];
    std::string line;
    char c;
    while (read(fromPeer[0], &c, 1) == 1 && c != '\n') line += c;
    close(fromPeer[0]);
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        stop();
        throw std::runtime_error("the HTTP peer did not start: " + script);
    }
}

HttpPeer::~HttpPeer()
{
    stop();
}

void HttpPeer::stop()
{
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

std::string HttpPeer::url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + pathAndQuery;
}

int HttpPeer::unusedPort()
{
    // The socket stays bound, never listening, for the rest of the process: a connection to its port is refused,
    // and no other program (a peer of a test running beside this one) can be given the port meanwhile.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no port to hold");
    }
    return ntohs(address.sin_port);
}

} // namespace lumentra::test
