#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

// Receivers that take bytes the way a label printer does, each on a thread of its own so that
// tests may block their own thread while a print runs.
namespace receptor_teste {

// A raw TCP printer port on 127.0.0.1: every connection is one job, complete when the sender
// closes its side.
class ReceptorTcp {
public:
    ReceptorTcp() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        porta_ = ntohs(a.sin_port);
        ::pipe2(parar_, O_CLOEXEC);
        thread_ = std::thread([this] { servir(); });
    }
    ~ReceptorTcp() {
        char c = 0;
        [[maybe_unused]] auto n = ::write(parar_[1], &c, 1);
        thread_.join();
        ::close(fd_);
        ::close(parar_[0]);
        ::close(parar_[1]);
    }
    int porta() const { return porta_; }

    // Waits until `n` jobs arrived (or the time is up) and returns the jobs so far.
    QList<QByteArray> aguardar(int n, std::chrono::milliseconds limite = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        sinal_.wait_for(lock, limite, [&] { return trabalhos_.size() >= n; });
        return trabalhos_;
    }
    QList<QByteArray> trabalhos() {
        std::lock_guard lock(mutex_);
        return trabalhos_;
    }

private:
    void servir() {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
            ::poll(p, 2, -1);
            if (p[1].revents) {
                return;
            }
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                continue;
            }
            QByteArray job;
            char buf[4096];
            for (;;) {
                pollfd q[2] = {{c, POLLIN, 0}, {parar_[0], POLLIN, 0}};
                ::poll(q, 2, -1);
                if (q[1].revents) {
                    ::close(c);
                    return;
                }
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                job.append(buf, n);
            }
            ::close(c);
            {
                std::lock_guard lock(mutex_);
                trabalhos_ << job;
            }
            sinal_.notify_all();
        }
    }

    int fd_ = -1;
    int porta_ = 0;
    int parar_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable sinal_;
    QList<QByteArray> trabalhos_;
};

// A pseudo-terminal playing a printer on a serial port: the program writes to the slave path.
class ReceptorPty {
public:
    ReceptorPty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        caminho_ = QByteArray(::ptsname(master_));
        // The receiver holds the slave open too, so the terminal outlives the writer's close.
        slave_ = ::open(caminho_.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~ReceptorPty() {
        ::close(slave_);
        ::close(master_);
    }
    QString caminho() const { return QString::fromLatin1(caminho_); }

    // Reads until `n` bytes arrived or nothing more comes within the time limit.
    QByteArray ler(int n, std::chrono::milliseconds limite = std::chrono::seconds(5)) {
        QByteArray out;
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (out.size() < n) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                fim - std::chrono::steady_clock::now());
            if (resta.count() <= 0) {
                break;
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) {
                break;
            }
            char buf[4096];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) {
                break;
            }
            out.append(buf, r);
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QByteArray caminho_;
};

}  // namespace receptor_teste
