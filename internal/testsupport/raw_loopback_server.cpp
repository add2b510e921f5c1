#include "internal/testsupport/raw_loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta::testing {
namespace {

// Waits until `fd` is readable or the stop pipe is; false for the stop pipe
// (or a failed poll).
bool readableBeforeStop(int fd, int stop) {
  for (;;) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    int n = ::poll(watched, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && watched[1].revents == 0;
  }
}

// Reads until the blank line that ends the request's header block, the
// peer's end, or the stop pipe.
void readHeaderBlock(int connection, int stop) {
  std::string received;
  char buffer[1024];
  while (received.find("\r\n\r\n") == std::string::npos && readableBeforeStop(connection, stop)) {
    ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n <= 0) return;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

// Closing with a zero linger time sends a reset instead of the orderly end.
void closeWithReset(int connection) {
  linger abort{1, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(connection);
}

}  // namespace

RawLoopbackServer::RawLoopbackServer(behaviour how) {
  listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int pipeEnds[2] = {-1, -1};
  if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listening_, 16) != 0 ||
      ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "raw loopback server cannot listen";
  }
  port_ = ntohs(address.sin_port);
  stopRead_ = pipeEnds[0];
  stopWrite_ = pipeEnds[1];
  if (how == behaviour::reset) thread_ = std::thread([this] { resetEach(); });
}

RawLoopbackServer::~RawLoopbackServer() {
  char stop = 's';
  (void)!::write(stopWrite_, &stop, 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listening_, stopRead_, stopWrite_}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string RawLoopbackServer::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void RawLoopbackServer::resetEach() {
  while (readableBeforeStop(listening_, stopRead_)) {
    int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    readHeaderBlock(connection, stopRead_);
    closeWithReset(connection);
  }
}

}  // namespace orvanta::testing
