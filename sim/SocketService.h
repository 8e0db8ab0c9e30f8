#pragma once

#include <QString>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Result.h"

namespace sim {

// The network side of the controller and printer simulators: one thread of its own that waits
// in poll() on a listening socket, the open connections and a wake-up pipe, and hands what
// arrives to the simulator. The simulator's public calls never touch a socket; they change the
// simulator's state under its lock and call wake(), and the service thread then does the I/O in
// onWake(). So a test can block on a simulator's condition while the station and the simulator
// talk, with no event loop on the test's thread.
class SocketService {
public:
    virtual ~SocketService();
    SocketService(const SocketService&) = delete;
    SocketService& operator=(const SocketService&) = delete;

    // The port the service listens on (0 when it does not listen).
    quint16 port() const { return port_; }

protected:
    SocketService();

    // Listens on 127.0.0.1; port 0 picks a free port. Call before startThread().
    platform::Result<quint16> listenLoopback(quint16 port);
    // Connects to host:port, waiting at most `timeoutMs`; the descriptor, or the error text.
    static platform::Result<int> connectTcp(const QString& host, quint16 port, int timeoutMs);

    void startThread();
    // Ends the thread and closes every descriptor; derived destructors call it first, so that
    // no hook runs on a half-destroyed object.
    void stopThread();
    // Makes the service thread call onWake() soon. Safe from any thread.
    void wake();
    // Hands a descriptor (a connected socket or a terminal) to the service thread, which owns
    // and closes it from then on. Safe from any thread.
    void adopt(int fd);

    // Hooks, all called on the service thread.
    virtual void onAccepted(int /*fd*/) {}
    virtual void onData(int fd, const std::string& bytes) = 0;
    virtual void onClosed(int /*fd*/) {}
    // Runs after wake(), after every event and when the deadline of nextDeadline() passes.
    virtual void onWake() {}
    // When onWake() wants to run next without an event; max() for never.
    virtual std::chrono::steady_clock::time_point nextDeadline() {
        return std::chrono::steady_clock::time_point::max();
    }

    // Service thread only: writes all bytes (false when the peer is gone or stopped reading
    // for five seconds) and closes a connection.
    bool sendAll(int fd, const std::string& bytes);
    void closeConnection(int fd);
    const std::vector<int>& connections() const { return connections_; }

private:
    void run();
    void acceptPending();

    int listener_ = -1;
    quint16 port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
    std::vector<int> connections_;  // service thread only

    std::mutex adoptLock_;
    std::vector<int> adopted_;  // guarded by adoptLock_
    bool stopping_ = false;     // guarded by adoptLock_
};

}  // namespace sim
