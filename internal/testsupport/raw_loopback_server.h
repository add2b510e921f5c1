// Plain sockets on 127.0.0.1 and an ephemeral port, for the failures that an
// HTTP server library cannot stage: a peer that takes the connection and
// never answers, and one that resets it once the request has arrived.
#pragma once

#include <string>
#include <thread>

namespace orvanta::testing {

class RawLoopbackServer {
 public:
  enum class behaviour {
    silent,  // connections are taken by the kernel's backlog and never answered
    reset,   // each request's header block is read, then the connection is reset
  };
  explicit RawLoopbackServer(behaviour how);  // listens at once
  ~RawLoopbackServer();
  RawLoopbackServer(const RawLoopbackServer&) = delete;
  RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

  std::string baseURL() const;  // "http://127.0.0.1:PORT"

 private:
  void resetEach();

  int listening_ = -1;
  int port_ = 0;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::thread thread_;
};

}  // namespace orvanta::testing
