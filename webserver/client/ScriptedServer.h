// Test tool: a TCP server on 127.0.0.2 (a port of the system's choice) that answers each
// connection with a script, and keeps what each request sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One background thread serves the connections one after another, so a script that waits holds up
// the next client. The object must outlive the requests made to it; its destructor stops and joins
// the thread.
class ScriptedServer {
public:
    // The script gets the connection and the request head it read (up to the empty line).
    using Script = std::function<void(int fd, const std::string& request)>;

    // If bind or listen fails, no thread starts and Ok is false. Port 0 lets the system choose,
    // and the real number is read back with getsockname.
    explicit ScriptedServer(Script script, const char* address = "127.0.0.2", uint16_t port = 0)
        : script_(std::move(script)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        address_ = a.sin_addr.s_addr;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0) {
            ::close(listen_);
            listen_ = -1;
            return;
        }
        socklen_t length = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket, port and other members are ready, as Run uses them at
        // once.
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        // Joined before the socket is closed, so Run never polls a closed descriptor. This waits
        // for a running script to return, otherwise about 50 ms.
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }

    bool Ok() const { return listen_ >= 0; }
    uint16_t Port() const { return port_; }
    uint32_t Address() const { return address_; }
    std::string Url(const std::string& path) const {
        char text[64];
        std::snprintf(text, sizeof text, "http://127.0.0.2:%u", port_);
        return text + path;
    }
    std::vector<std::string> Requests() {
        // Returns a copy made under the lock, because the thread may be adding a request
        // meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Whether the script should go on (false once the server stops or the peer left).
    bool Running() const { return !stop_; }

    // Scripts.
    static Script Answer(std::string text) {
        return [text](int fd, const std::string&) { SendAll(fd, text); };
    }
    static bool SendAll(int fd, const std::string& text) {
        size_t at = 0;
        // send may take only part of the text, so the loop goes on from there. MSG_NOSIGNAL turns
        // a closed peer into a false result instead of a SIGPIPE that ends the test program.
        while (at < text.size()) {
            ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            // Wakes every 50 ms to look at stop_, as a blocking accept would keep the destructor
            // waiting.
            if (::poll(&p, 1, 50) != 1) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string head;
            char c;
            // A client that sends nothing for 2 seconds ends the reading, and the script runs with
            // what came.
            struct timeval timeout = {2, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
            // A body announced by the request follows its head.
            size_t length = 0;
            size_t at = head.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". The search wants exactly this spelling;
            // without it no body is read.
            if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
            std::string body;
            while (body.size() < length && ::recv(fd, &c, 1, 0) == 1) body += c;
            {
                // Stored before the script answers, so a test finds the request as soon as its
                // call returns.
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(head + body);
            }
            script_(fd, head);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    Script script_;
    int listen_ = -1;
    uint16_t port_ = 0;
    uint32_t address_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};
