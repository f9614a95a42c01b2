#include "system/RouteWatcher.h"

#include <cerrno>
#include <mutex>
#include <thread>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/Log.h"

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
// counts as a change as well.
void watch(int fd, const std::function<void()>& onChange)
{
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        pollfd waiting { fd, POLLIN, 0 };
        if (poll(&waiting, 1, -1) < 0) {
            if (errno == EINTR) continue;
            fnd::logf(fnd::LogLevel::Error, "reachability: watching routes failed (errno %d)", errno);
            return;
        }
        while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0 || errno == ENOBUFS) { }
        onChange();
    }
}

} // namespace

bool RouteWatcher::start(std::function<void()> onChange)
{
    static std::mutex mutex;
    static bool running = false;
    std::lock_guard lock(mutex);
    if (running) return true;
    int fd = openWatchSocket();
    if (fd < 0) return false;
    std::thread([fd, onChange = std::move(onChange)] { watch(fd, onChange); }).detach();
    running = true;
    return true;
}

} // namespace lumentra::sys
