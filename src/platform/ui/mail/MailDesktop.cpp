/*
 * Runs two desktop helpers, one to ask which program handles mail and one to hand a message over.
 * The query reads the helper's output through a pipe under a deadline and then reaps it; the
 * hand-over goes through a short-lived child and does not wait for the helper. Arguments are
 * passed as a vector and not as a shell command line, so subject and body need no quoting.
 */
#include "ui/mail/MailDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "foundation/Log.h"
#include "foundation/Text.h"

extern "C" char** environ;

namespace lumentra::ui {

namespace {

// xdg-mime is a shell script over the desktop's own tools; one that hangs must not hold Send for long.
constexpr int kQueryTimeoutMs = 5000;

// The result points into the given strings, so they must outlive it and stay unchanged. The null
// at the end is what posix_spawnp() stops at.
std::vector<char*> mailArgumentVector(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Reaps the child so that it does not stay a zombie; a signal that interrupts the wait just starts
// it again.
void waitForMailHelper(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace

std::string MailDesktop::defaultMailProgram()
{
    int pipeEnds[2];
    // Both ends close by themselves when the helper starts; the copy that adddup2 puts on its
    // standard output stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<std::string> arguments { "xdg-mime", "query", "default", "x-scheme-handler/mailto" };
    std::vector<char*> argv = mailArgumentVector(arguments);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "xdg-mime", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, read() would never report the end of the output.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return "";
    }
    std::string answer;
    // One deadline for the whole answer: if the first part takes 2000 ms, 3000 ms are left for the
    // rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        pollfd readable { pipeEnds[0], POLLIN, 0 };
        // With no time left poll() is not called, since a negative timeout would make it wait
        // without limit.
        const int ready = left > 0 ? poll(&readable, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            fnd::log(fnd::LogLevel::Warning, "xdg-mime did not answer which program takes mailto: links");
            // Killed before the wait below, which could otherwise block on a helper that hangs. A
            // partial answer is thrown away.
            kill(child, SIGKILL);
            answer.clear();
            break;
        }
        char buffer[512];
        const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // Zero means that the output has ended.
        if (count <= 0) break;
        answer.append(buffer, size_t(count));
    }
    close(pipeEnds[0]);
    waitForMailHelper(child);
    // Takes off the line end after the name, so that an empty answer compares as empty.
    return fnd::trimWhitespace(answer);
}

bool MailDesktop::compose(const std::vector<std::string>& to, const std::vector<std::string>& cc,
    const std::vector<std::string>& bcc, const std::string& subject, const std::string& body,
    const std::vector<std::string>& attachments)
{
    auto usable = [](const std::string& address) { return !address.empty() && address.front() != '-'; };
    std::vector<std::string> arguments { "xdg-email", "--utf8" };
    for (const std::string& address : cc)
        if (usable(address)) arguments.insert(arguments.end(), { "--cc", address });
    for (const std::string& address : bcc)
        if (usable(address)) arguments.insert(arguments.end(), { "--bcc", address });
    arguments.insert(arguments.end(), { "--subject", subject, "--body", body });
    for (const std::string& file : attachments) arguments.insert(arguments.end(), { "--attach", file });
    for (const std::string& address : to)
        if (usable(address)) arguments.push_back(address);
    // Built after the last argument is added, as a growing vector moves its strings, and before
    // the fork, so that the child need not allocate this memory.
    std::vector<char*> argv = mailArgumentVector(arguments);

    // Started from a child that ends at once, so that nothing waits for the mail program and no zombie is left.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t program = 0;
        const int status = posix_spawnp(&program, "xdg-email", nullptr, nullptr, argv.data(), environ);
        // _exit() skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(status == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // A child ended by a signal counts as a failure too. True means that xdg-email was started,
    // not that it succeeded.
    const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started) fnd::log(fnd::LogLevel::Error, "xdg-email could not be started");
    return started;
}

} // namespace lumentra::ui
