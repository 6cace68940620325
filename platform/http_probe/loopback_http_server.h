/*
 * Binds a port chosen by the system, listens on it and serves connections one after another on its
 * own thread. For each connection the thread counts it, collects the head, stores it under the
 * mutex and then sends the answer or parks the descriptor. Tests read the counters and heads from
 * their own thread while this goes on. The destructor stops the thread before it closes the
 * descriptors the thread uses.
 */
#pragma once
// A one-thread HTTP server on 127.0.0.1 for tests of code that probes the network. It reads each
// request's head and answers with the given bytes; with an empty answer it holds the connection
// open and never replies.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Platform::Testing {

class LoopbackHttpServer {
 public:
  // The thread starts last, once the port is known and the socket listens. Clients can therefore
  // connect as soon as the constructor returns, even before the thread reaches its first accept.
  explicit LoopbackHttpServer(std::string answer) : _answer(std::move(answer)) {
    _listenFd = BoundSocket(_port);
    if (::listen(_listenFd, 16) != 0) {
      ::close(_listenFd);
      throw std::runtime_error("listen");
    }
    _thread = std::thread([this] { Serve(); });
  }

  static std::string StatusAnswer(int status) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  // A status answer that also names a redirect target, which must never be followed.
  static LoopbackHttpServer WithStatus(int status) {
    // Returned as a temporary, which C++17 builds directly in the caller's object. That matters
    // because the running thread holds this object's address.
    return LoopbackHttpServer(
        "HTTP/1.1 " + std::to_string(status) +
        " Status\r\nContent-Length: 0\r\nLocation: http://127.0.0.1:1/\r\nConnection: close\r\n\r\n");
  }
  static LoopbackHttpServer Silent() { return LoopbackHttpServer(""); }

  // With copying deleted there is no implicit move either, so the address captured by the thread
  // stays valid for the object's whole life.
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  ~LoopbackHttpServer() {
    // The thread sees the flag at its next poll, within about 20 ms. Only after the join may _held
    // be walked without a lock, as the thread appends to it.
    _stop = true;
    _thread.join();
    for (int fd : _held) ::close(fd);
    ::close(_listenFd);
  }

  std::string Url() const { return UrlFor(_port); }
  uint16_t Port() const { return _port; }
  size_t Connections() const { return _connections.load(); }
  size_t Requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests.size();
  }
  std::vector<std::string> RequestHeads() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
  }

  // A bound socket that does not listen: connections to its port are refused.
  static int BoundSocket(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back. Parallel test
    // runs thus don't fight over a fixed number.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(fd);
      throw std::runtime_error("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
  }
  static std::string UrlFor(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

 private:
  bool WaitReadable(int fd) {
    // Waits in steps of 20 ms so that _stop is noticed. A closed connection also counts as
    // readable; the recv that follows then returns 0.
    pollfd entry{fd, POLLIN, 0};
    while (!_stop) {
      if (::poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  void Serve() {
    while (WaitReadable(_listenFd)) {
      const int client = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++_connections;
      std::string head;
      char buffer[512];
      // A head may arrive in several pieces, so reading goes on until the blank line. It also ends
      // when the client closes or the server stops, and then a partial head is recorded.
      while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(client)) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(_mutex);
        // Stored before the answer is sent, so a client that has its answer will find its request
        // in RequestHeads.
        _requests.push_back(head);
      }
      if (_answer.empty()) {
        // Kept open until the destructor, because closing it now would end the client's wait early
        // instead of letting it time out.
        _held.push_back(client);
        continue;
      }
      (void)::send(client, _answer.data(), _answer.size(), MSG_NOSIGNAL);
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  std::string _answer;
  int _listenFd = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stop{false};
  std::atomic<size_t> _connections{0};
  mutable std::mutex _mutex;
  std::vector<std::string> _requests;
  std::vector<int> _held;
  std::thread _thread;
};

}  // namespace Platform::Testing
