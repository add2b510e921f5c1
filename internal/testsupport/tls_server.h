// An HTTPS server on 127.0.0.1 and an ephemeral port with a given
// certificate, for the tests of what the tool trusts. Every GET, POST and PUT,
// on any path, is answered 200 with the body "secure".
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace orvanta::testing {

class TLSLoopbackServer {
 public:
  // Listens at once; throws std::runtime_error when the certificate or key
  // cannot be loaded or no port can be had.
  TLSLoopbackServer(const std::string& certFile, const std::string& keyFile);
  ~TLSLoopbackServer();
  TLSLoopbackServer(const TLSLoopbackServer&) = delete;
  TLSLoopbackServer& operator=(const TLSLoopbackServer&) = delete;

  std::string baseURL() const;       // "https://127.0.0.1:PORT"
  std::string localhostURL() const;  // "https://localhost:PORT"
  int port() const;

  // Requests answered; a client that refuses the handshake sends none.
  std::size_t requestCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvanta::testing
