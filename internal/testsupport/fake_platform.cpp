#include "internal/testsupport/fake_platform.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <optional>
#include <stdexcept>
#include <thread>

namespace orvanta::testing {
namespace {

struct Script {
  std::vector<FakeReply> replies;
  std::size_t used = 0;

  FakeReply next() {
    std::size_t index = std::min(used, replies.size() - 1);
    ++used;
    return replies[index];
  }
};

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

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
    std::string lower = lowerCase(name);
    if (!isServerNote(lower)) recorded.headers[lower] = value;
  }
  auto parked = recorded.headers.find(lowerCase(kParkedContentType));
  if (parked != recorded.headers.end()) {
    recorded.headers["content-type"] = parked->second;
    recorded.headers.erase(parked);
  }
  return recorded;
}

}  // namespace

std::string RecordedRequest::header(const std::string& lowerCaseName) const {
  auto found = headers.find(lowerCaseName);
  return found == headers.end() ? std::string() : found->second;
}

bool RecordedRequest::hasHeader(const std::string& lowerCaseName) const {
  return headers.count(lowerCaseName) != 0;
}

struct FakePlatform::Impl {
  httplib::Server server;
  std::thread listener;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable stopping;
  bool stopped = false;
  std::map<std::string, Script> scripts;  // "METHOD TARGET"
  std::vector<RecordedRequest> log;

  // The reply for a request: exact target first, else the longest "prefix*".
  std::optional<FakeReply> replyFor(const std::string& method, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string key = method + " " + target;
    auto exact = scripts.find(key);
    if (exact != scripts.end()) return exact->second.next();
    Script* best = nullptr;
    std::size_t bestLength = 0;
    for (auto& [scripted, script] : scripts) {
      if (scripted.empty() || scripted.back() != '*') continue;
      std::string_view prefix(scripted.data(), scripted.size() - 1);
      if (key.compare(0, prefix.size(), prefix) == 0 && (!best || prefix.size() > bestLength)) {
        best = &script;
        bestLength = prefix.size();
      }
    }
    if (best) return best->next();
    return std::nullopt;
  }

  // Waits out a reply's delay, cut short when the platform shuts down.
  void wait(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex);
    stopping.wait_for(lock, delay, [this] { return stopped; });
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      log.push_back(record(req));
    }
    std::optional<FakeReply> reply = replyFor(req.method, req.target);
    if (!reply && req.method == "HEAD") reply = replyFor("GET", req.target);
    if (!reply) {
      res.status = 404;
      res.set_content("not scripted: " + req.method + " " + req.target, "text/plain");
      return;
    }
    if (reply->delay.count() > 0) wait(reply->delay);
    res.status = reply->status;
    std::string contentType = "text/plain";
    for (const auto& [name, value] : reply->headers) {
      if (lowerCase(name) == "content-type") {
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
  if (replies.empty()) replies.emplace_back();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->scripts[method + " " + target] = Script{std::move(replies)};
}

std::string FakePlatform::baseURL() const { return "http://127.0.0.1:" + std::to_string(port()); }

int FakePlatform::port() const { return impl_->port; }

std::vector<RecordedRequest> FakePlatform::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->log;
}

std::size_t FakePlatform::requestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->log.size();
}

void FakePlatform::clearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->log.clear();
}

}  // namespace orvanta::testing
