#pragma once
// A desktop of the test's own for mail handed over by the composer: while it lives, PATH starts with a folder
// holding an `xdg-mime` that names the given mail program (or none) and an `xdg-email` that tells the test its
// arguments through a FIFO. Waits for them are bounded by real time and end on the program's word.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace lumentra::test {

class MailDesktopStub {
public:
    explicit MailDesktopStub(const std::string& mailProgram)
    {
        char pattern[] = "/tmp/lumentra-mail-desktop-XXXXXX";
        m_folder = mkdtemp(pattern);
        const std::string fifo = m_folder + "/told";
        mkfifo(fifo.c_str(), 0600);
        // Read and write, so that the FIFO never reads as ended between two calls.
        m_told = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        setMailProgram(mailProgram);
        writeScript("xdg-email", "{ printf '%s\\0' \"$@\"; printf '\\001'; } > " + shellQuote(fifo) + "\n");
        if (const char* path = std::getenv("PATH")) m_path = path;
        setenv("PATH", (m_folder + ":" + m_path).c_str(), 1);
    }
    ~MailDesktopStub()
    {
        setenv("PATH", m_path.c_str(), 1);
        if (m_told >= 0) close(m_told);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    MailDesktopStub(const MailDesktopStub&) = delete;
    MailDesktopStub& operator=(const MailDesktopStub&) = delete;

    // What xdg-mime names from now on ("" for none).
    void setMailProgram(const std::string& mailProgram)
    {
        writeScript("xdg-mime", "printf '%s' " + shellQuote(mailProgram.empty() ? "" : mailProgram + "\n") + "\n");
    }

    // The arguments of the next xdg-email call; nothing when none comes within `seconds`.
    std::optional<std::vector<std::string>> nextEmailArguments(double seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const size_t end = m_pending.find('\1');
            if (end != std::string::npos) {
                std::vector<std::string> arguments;
                std::string record = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                for (size_t start = 0; start < record.size();) {
                    const size_t zero = record.find('\0', start);
                    arguments.push_back(record.substr(start, zero - start));
                    start = zero + 1;
                }
                return arguments;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd readable { m_told, POLLIN, 0 };
            if (poll(&readable, 1, int(left)) <= 0) continue;
            char buffer[4096];
            const ssize_t count = read(m_told, buffer, sizeof buffer);
            if (count > 0) m_pending.append(buffer, size_t(count));
        }
    }

    // The value after `option` in `arguments`; "" when it is not there.
    static std::string valueOf(const std::vector<std::string>& arguments, const std::string& option)
    {
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == option) return arguments[i + 1];
        return "";
    }

private:
    void writeScript(const std::string& name, const std::string& body)
    {
        const std::string file = m_folder + "/" + name;
        writeFile(file, "#!/bin/sh\n" + body);
        chmod(file.c_str(), 0700);
    }

    std::string m_folder;
    std::string m_path;
    std::string m_pending;
    int m_told = -1;
};

} // namespace lumentra::test
