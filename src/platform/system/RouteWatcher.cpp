/*
 * Turns netlink notifications into a plain callback. start() opens the netlink socket and an
 * eventfd and hands both to a detached thread, which loops in watch() until a stop request arrives
 * through the eventfd. Message contents are thrown away, so the callback learns only that
 * something changed. g_running, guarded by g_mutex, keeps a second thread from starting beside the
 * first.
 */
#include "system/RouteWatcher.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <system_error>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/Thread.h"

namespace lumentra::sys {

namespace {

int openWatchSocket()
{
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Blocks until the kernel reports something, then takes every message waiting. A lost batch (ENOBUFS)
// counts as a change as well. Ends when `stop` is set; `wake` is written then, so that the wait ends.
void watch(int fd, int wake, const std::stop_token& stop, const std::function<void()>& onChange)
{
    alignas(nlmsghdr) char buffer[16384];
    while (!stop.stop_requested()) {
        pollfd waiting[2] = { { fd, POLLIN, 0 }, { wake, POLLIN, 0 } };
        if (poll(waiting, 2, -1) < 0) {
            if (errno == EINTR) continue;
            fnd::logf(fnd::LogLevel::Error, "reachability: watching routes failed (errno %d)", errno);
            return;
        }
        if (stop.stop_requested()) return;
        // Five messages already waiting give a single onChange(). ENOBUFS keeps the loop going,
        // since messages may still be queued after an overflow.
        while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0 || errno == ENOBUFS) { }
        onChange();
    }
}

std::mutex g_mutex;
bool g_running = false;

} // namespace

bool RouteWatcher::start(std::function<void()> onChange)
{
    std::lock_guard lock(g_mutex);
    if (g_running) return true;
    int fd = openWatchSocket();
    if (fd < 0) return false;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        close(fd);
        return false;
    }
    try {
        fnd::Thread::detachNewThread("route watcher", [fd, wake, onChange = std::move(onChange)](std::stop_token stop) {
            {
                // Destroying the stop_callback waits for a callback that is running, so this scope
                // must end before wake is closed. If stop was already requested, the callback runs
                // right here and poll returns at once.
                const std::stop_callback wakeOnStop(stop, [wake] {
                    const uint64_t one = 1;
                    [[maybe_unused]] ssize_t written = write(wake, &one, sizeof one);
                });
                watch(fd, wake, stop, onChange);
            }
            close(fd);
            close(wake);
            std::lock_guard lock(g_mutex);
            g_running = false;
        });
    } catch (const std::system_error&) {
        close(fd);
        close(wake);
        return false;
    }
    // Set with g_mutex still held: a thread that ends at once must wait for the lock, so its false
    // comes after this true.
    g_running = true;
    return true;
}

} // namespace lumentra::sys
