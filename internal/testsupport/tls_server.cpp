#include "internal/testsupport/tls_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace orvanta::testing {

struct TLSLoopbackServer::Impl {
  Impl(const std::string& certFile, const std::string& keyFile)
      : server(certFile.c_str(), keyFile.c_str()) {}

  httplib::SSLServer server;
  std::thread listener;
  int port = 0;
  // Atomic because the handler increments it on server threads while tests read it from their own.
  std::atomic<std::size_t> requests{0};
};

TLSLoopbackServer::TLSLoopbackServer(const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>(certFile, keyFile)) {
  if (!impl_->server.is_valid()) {
    throw std::runtime_error("TLS server: cannot load " + certFile + " with " + keyFile);
  }
  auto handler = [this](const httplib::Request&, httplib::Response& res) {
    ++impl_->requests;
    res.set_content("secure", "text/plain");
  };
  const std::string all = ".*";
  impl_->server.Get(all, handler);
  impl_->server.Post(all, handler);
  impl_->server.Put(all, handler);
  // One request a connection: a connection a client keeps for reuse would
  // hold up stop() for the keep-alive timeout.
  impl_->server.set_keep_alive_max_count(1);
  // Binding before listen_after_bind gives port() its value before any client can connect.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("TLS server: cannot bind 127.0.0.1");
  impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() only works once the accept loop runs; the socket already listens.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TLSLoopbackServer::~TLSLoopbackServer() {
  // Stop comes first; without it, join would wait on an accept loop that never returns.
  impl_->server.stop();
  impl_->listener.join();
}

std::string TLSLoopbackServer::baseURL() const {
  return "https://127.0.0.1:" + std::to_string(port());
}

std::string TLSLoopbackServer::localhostURL() const {
  return "https://localhost:" + std::to_string(port());
}

int TLSLoopbackServer::port() const { return impl_->port; }

std::size_t TLSLoopbackServer::requestCount() const { return impl_->requests.load(); }

}  // namespace orvanta::testing
