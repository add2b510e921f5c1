#include "internal/testsupport/fake_platform.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>

#include "internal/support/text.h"
#include "internal/support/unique_dir.h"

namespace orvanta::testing {
namespace {

// cpp-httplib files these among the request headers; no client sent them.
bool isServerNote(const std::string& lowerName) {
  return lowerName == "remote_addr" || lowerName == "remote_port" || lowerName == "local_addr" ||
         lowerName == "local_port";
}

// cpp-httplib parses multipart/form-data bodies into parts and keeps no raw
// bytes. Before routing, such a content type is parked under this name (and
// restored in the log) so the body is read as plain bytes.
constexpr char kParkedContentType[] = "X-Fake-Platform-Content-Type";

httplib::Server::HandlerResponse parkMultipartContentType(const httplib::Request& constReq,
                                                          httplib::Response&) {
  // The request object itself is not const; the handler type only says so.
  auto& req = const_cast<httplib::Request&>(constReq);
  if (req.is_multipart_form_data()) {
    std::string contentType = req.get_header_value("Content-Type");
    req.headers.erase("Content-Type");
    req.headers.emplace("Content-Type", "application/octet-stream");
    req.headers.emplace(kParkedContentType, contentType);
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

RecordedRequest record(const httplib::Request& req) {
  RecordedRequest recorded{req.method, req.target, {}, req.body};
  for (const auto& [name, value] : req.headers) {
    std::string lower = toLowerAscii(name);
    if (!isServerNote(lower)) recorded.headers[lower] = value;
  }
  auto parked = recorded.headers.find(toLowerAscii(kParkedContentType));
  if (parked != recorded.headers.end()) {
    recorded.headers["content-type"] = parked->second;
    recorded.headers.erase(parked);
  }
  return recorded;
}

int portOf(const sockaddr_in& address) { return ntohs(address.sin_port); }

// The descriptor of the accepted connection from the given client port:
// cpp-httplib hands handlers no socket, and a raw reply needs one.
int connectionSocket(int serverPort, int clientPort) {
  UniqueDir fds(::opendir("/proc/self/fd"));
  if (!fds.valid()) return -1;
  int found = -1;
  while (dirent* entry = ::readdir(fds.get())) {
    int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == ::dirfd(fds.get())) continue;
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET) {
      continue;
    }
    if (portOf(local) == serverPort && portOf(peer) == clientPort) {
      found = fd;
      break;
    }
  }
  return found;
}

}  // namespace

struct FakePlatform::Impl {
  httplib::Server server;
  std::thread listener;
  int port = 0;

  std::mutex mutex;
  std::condition_variable stopping;
  bool stopped = false;
  ReplyTable table;

  // Waits out a reply's delay, cut short when the platform shuts down.
  void wait(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex);
    stopping.wait_for(lock, delay, [this] { return stopped; });
  }

  // Writes the bytes, holds the connection, and shuts it down; what
  // cpp-httplib then writes of its own goes nowhere.
  void sendRaw(const httplib::Request& req, const FakeReply& reply) {
    int fd = connectionSocket(port, req.remote_port);
    if (fd < 0) return;
    const std::string& bytes = *reply.raw;
    for (std::size_t sent = 0; sent < bytes.size();) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (reply.holdOpen.count() > 0) wait(reply.holdOpen);
    ::shutdown(fd, SHUT_RDWR);
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    table.record(record(req));
    std::optional<FakeReply> reply = table.replyFor(req.method, req.target);
    if (!reply) {
      res.status = 404;
      res.set_content("not scripted: " + req.method + " " + req.target, "text/plain");
      return;
    }
    if (reply->delay.count() > 0) wait(reply->delay);
    if (reply->raw) {
      sendRaw(req, *reply);
      return;
    }
    res.status = reply->status;
    std::string contentType = "text/plain";
    for (const auto& [name, value] : reply->headers) {
      if (toLowerAscii(name) == "content-type") {
        contentType = value;
      } else {
        res.set_header(name, value);
      }
    }
    if (!reply->body.empty()) res.set_content(reply->body, contentType);
  }
};

FakePlatform::FakePlatform() : impl_(new Impl) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->handle(req, res);
  };
  impl_->server.set_pre_routing_handler(parkMultipartContentType);
  const std::string all = ".*";
  impl_->server.Get(all, handler);
  impl_->server.Post(all, handler);
  impl_->server.Put(all, handler);
  impl_->server.Patch(all, handler);
  impl_->server.Delete(all, handler);
  impl_->server.Options(all, handler);
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) {
    delete impl_;
    throw std::runtime_error("fake platform: cannot bind 127.0.0.1");
  }
  impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() only works once the accept loop runs; the socket already listens.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakePlatform::~FakePlatform() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopped = true;
  }
  impl_->stopping.notify_all();
  impl_->server.stop();
  impl_->listener.join();
  delete impl_;
}

void FakePlatform::on(const std::string& method, const std::string& target,
                      std::vector<FakeReply> replies) {
  impl_->table.on(method, target, std::move(replies));
}

std::string FakePlatform::baseURL() const { return "http://127.0.0.1:" + std::to_string(port()); }

int FakePlatform::port() const { return impl_->port; }

std::vector<RecordedRequest> FakePlatform::requests() const { return impl_->table.requests(); }

std::size_t FakePlatform::requestCount() const { return impl_->table.requestCount(); }

void FakePlatform::clearRequests() { impl_->table.clearRequests(); }

}  // namespace orvanta::testing
