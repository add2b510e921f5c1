#include "internal/support/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "internal/support/build_settings.h"
#include "internal/support/cancellation.h"
#include "internal/support/curl_library.h"
#include "internal/support/files.h"
#include "internal/support/text.h"
#include "internal/support/unique_fd.h"
#include "internal/support/urlescape.h"

namespace orvanta {
namespace {

// Frees libcurl's objects through the loaded library.
struct CurlDeleter {
  const CurlLibrary* lib = nullptr;
  void operator()(CURL* handle) const { lib->easy_cleanup(handle); }
  void operator()(CURLU* handle) const { lib->url_cleanup(handle); }
  void operator()(curl_slist* list) const { lib->slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, CurlDeleter>;
using URLHandle = std::unique_ptr<CURLU, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlDeleter>;

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return isHTTPToken(text); }

// Control bytes other than the horizontal tab could end the header line or
// confuse whatever reads it on the way.
bool isForbiddenInHeaderValue(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

Status checkHeader(const std::string& name, const std::string& value) {
  if (!isToken(name)) return Error("invalid header name " + quote(name));
  if (std::any_of(value.begin(), value.end(), isForbiddenInHeaderValue)) {
    return Error("invalid value for header " + quote(name));
  }
  return okStatus();
}

bool hasHeader(const HTTPExchange& exchange, std::string_view name) {
  for (const auto& header : exchange.headers) {
    if (equalFoldAscii(header.first, name)) return true;
  }
  return false;
}

// Room reserved up front for a body of announced length; a larger (or
// lying) Content-Length only means the body grows as it arrives.
constexpr curl_off_t largestReservation = curl_off_t{256} << 20;

// Everything the callbacks of one transfer share.
struct Transfer {
  CURL* curl = nullptr;
  const BodyReader* body = nullptr;
  std::optional<Error> bodyError;
  std::string reply;
  std::size_t maxReplyBytes = 0;
  bool cutLongReply = false;
  bool replyTooLarge = false;
  // libcurl takes a reply that ends inside its header block for a whole
  // one with an empty body, so the header lines are followed here.
  int blockStatus = 0;              // status of the header block being read
  bool headersComplete = false;     // the last block so far ended with its blank line
  long finalBlocks = 0;             // whole header blocks of non-1xx replies
  curl_off_t announcedLength = -1;  // Content-Length of the block being read
};

// "HTTP/1.1 200 OK" -> 200; 0 when the line does not say.
int statusOfLine(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

// Fresh pages of a large buffer cost one fault each as they are first
// written, which a body of megabytes pays thousands of times; the buffer
// that will hold it is filled with pages in one go instead. Only advice: a
// system without it takes the faults.
void populateBodyPages(char* buffer, std::size_t size) {
  constexpr std::uintptr_t page = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t from = (start + page - 1) & ~(page - 1);
  const std::uintptr_t to = (start + size) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// The value of a "Content-Length" header line; -1 for any other line.
curl_off_t contentLengthOfLine(std::string_view line) {
  constexpr std::string_view name = "content-length:";
  if (line.size() <= name.size() || !equalFoldAscii(line.substr(0, name.size()), name)) return -1;
  std::string_view value = trimSpaceView(line.substr(name.size()));
  curl_off_t length = 0;
  if (value.empty() || value.size() > 18) return -1;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
  }
  return length;
}

// libcurl tells the announced length only after the header callback has
// seen the whole block, so the header line itself is read.
void reserveAnnouncedBody(Transfer& transfer) {
  const curl_off_t length = transfer.announcedLength;
  if (length <= 0 || length > largestReservation) return;
  try {
    transfer.reply.reserve(transfer.reply.size() + static_cast<std::size_t>(length));
  } catch (...) {
    return;  // only an optimisation: the body still grows as it arrives
  }
  populateBodyPages(transfer.reply.data(), static_cast<std::size_t>(length));
}

size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    transfer->blockStatus = statusOfLine(line);
    transfer->headersComplete = false;
    transfer->announcedLength = -1;
  } else if (curl_off_t length = contentLengthOfLine(line); length >= 0) {
    transfer->announcedLength = length;
  } else if (line == "\r\n" || line == "\n") {
    // 1xx replies (100 Continue) only precede the real one.
    if (transfer->blockStatus < 100 || transfer->blockStatus >= 200) {
      transfer->headersComplete = true;
      ++transfer->finalBlocks;
      reserveAnnouncedBody(*transfer);
    }
  }
  return size * count;
}

// A redirect that the library would not follow (one too many, to a scheme
// other than http and https, to a malformed location) ends the exchange on
// a whole header block, yet no reply body failed.
bool refusedRedirect(CURLcode code) {
  return code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_UNSUPPORTED_PROTOCOL ||
         code == CURLE_URL_MALFORMAT;
}

// Whether a failure came after the header block of the reply that the
// transfer ended on: a block ended by a redirect that was being followed
// does not count.
bool failedInReplyBody(const CurlLibrary& lib, const Transfer& transfer, CURLcode code) {
  if (refusedRedirect(code)) return false;
  long redirects = 0;
  lib.easy_getinfo(transfer.curl, CURLINFO_REDIRECT_COUNT, &redirects);
  return transfer.headersComplete && transfer.finalBlocks > redirects;
}

size_t receive(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  std::size_t kept = size * count;
  if (transfer->maxReplyBytes > 0 && kept > transfer->maxReplyBytes - transfer->reply.size()) {
    if (!transfer->cutLongReply) {
      transfer->replyTooLarge = true;
      return 0;
    }
    kept = transfer->maxReplyBytes - transfer->reply.size();
  }
  try {
    transfer->reply.append(data, kept);
  } catch (...) {
    return 0;  // curl ends the transfer with a write error
  }
  return size * count;
}

size_t supply(char* buffer, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  try {
    Result<std::size_t> got = transfer->body->read(buffer, size * count);
    if (got) return *got;
    transfer->bodyError = got.error();
  } catch (...) {
    transfer->bodyError = Error("reading the request body failed");
  }
  return CURL_READFUNC_ABORT;
}

int seek(void* context, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(context);
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  try {
    Status rewound = transfer->body->rewind();
    if (rewound) return CURL_SEEKFUNC_OK;
    transfer->bodyError = rewound.error();
  } catch (...) {
    transfer->bodyError = Error("rewinding the request body failed");
  }
  return CURL_SEEKFUNC_FAIL;
}

// Bodies, and the empty body of a POST, PUT or PATCH (sent as "Content-Length: 0"),
// travel through curl's POST machinery under the method's own name.
bool usesPostMachinery(const std::string& method, bool hasBody) {
  if (method == "HEAD") return false;
  return hasBody || method == "POST" || method == "PUT" || method == "PATCH";
}

void setMethod(const CurlLibrary& lib, CURL* curl, const std::string& method, bool hasBody) {
  if (method == "HEAD") {
    lib.easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (usesPostMachinery(method, hasBody)) {
    lib.easy_setopt(curl, CURLOPT_POST, 1L);
    if (method != "POST") lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

void setBody(const CurlLibrary& lib, CURL* curl, const std::string& method,
             const std::optional<BodyReader>& body, Transfer& transfer) {
  if (!usesPostMachinery(method, body.has_value())) return;
  if (!body) {
    lib.easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    return;
  }
  transfer.body = &*body;
  lib.easy_setopt(curl, CURLOPT_READFUNCTION, supply);
  lib.easy_setopt(curl, CURLOPT_READDATA, &transfer);
  curl_off_t length = body->length ? static_cast<curl_off_t>(*body->length) : -1;
  lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, length);
  if (body->rewind) {
    lib.easy_setopt(curl, CURLOPT_SEEKFUNCTION, seek);
    lib.easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
  }
}

Result<HeaderList> buildHeaders(const CurlLibrary& lib, const HTTPExchange& exchange) {
  HeaderList list(nullptr, CurlDeleter{&lib});
  auto add = [&lib, &list](const std::string& line) -> Status {
    curl_slist* grown = lib.slist_append(list.get(), line.c_str());
    if (!grown) return Error("out of memory");
    (void)list.release();
    list.reset(grown);
    return okStatus();
  };
  for (const auto& [name, value] : exchange.headers) {
    ORV_TRY(checkHeader(name, value));
    // "Name;" is curl's way of sending a header with an empty value.
    ORV_TRY(add(value.empty() ? name + ";" : name + ": " + value));
  }
  // Headers curl would add of its own accord: a form content type on POST and
  // "Expect: 100-continue" before larger bodies.
  if (!hasHeader(exchange, "Content-Type")) ORV_TRY(add("Content-Type:"));
  if (!hasHeader(exchange, "Expect")) ORV_TRY(add("Expect:"));
  if (exchange.body && !exchange.body->length && !hasHeader(exchange, "Transfer-Encoding")) {
    ORV_TRY(add("Transfer-Encoding: chunked"));
  }
  return list;
}

const std::string& userAgent() {
  static const std::string agent = std::string("orvanta/") + build::version;
  return agent;
}

long timeoutMilliseconds(Duration timeout) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  return static_cast<long>(ms);
}

std::string firstSet(const Environment& env, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = env.get(name);
    if (!value.empty()) return value;
  }
  return "";
}

// The proxy settings curl would take from the environment, taken from the
// given one instead; both options are always set, so curl never reads this
// process's environment. Like curl, plain http ignores HTTP_PROXY in upper
// case: a CGI program finds a request's "Proxy:" header there. For a
// loopback host there is no proxy.
void setProxy(const CurlLibrary& lib, CURL* curl, const RequestURL& url, const Environment& env) {
  std::string proxy, noProxy;
  if (!isLoopbackHost(url.host)) {
    bool https = equalFoldAscii(std::string_view(url.text).substr(0, 6), "https:");
    proxy = https ? firstSet(env, {"https_proxy", "HTTPS_PROXY"}) : firstSet(env, {"http_proxy"});
    if (proxy.empty()) proxy = firstSet(env, {"all_proxy", "ALL_PROXY"});
    noProxy = firstSet(env, {"no_proxy", "NO_PROXY"});
  }
  lib.easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  lib.easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
}

void setConnection(const CurlLibrary& lib, CURL* curl, const RequestURL& url, Duration timeout,
                   char* errorBuffer) {
  lib.easy_setopt(curl, CURLOPT_URL, url.text.c_str());
  lib.easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  lib.easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (timeout.count() > 0) lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMilliseconds(timeout));
  lib.easy_setopt(curl, CURLOPT_USERAGENT, userAgent().c_str());
  lib.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
}

// The extra certificates of one exchange, added to the library's store of
// trusted authorities when it sets up a TLS connection: an exchange without
// one reads nothing.
struct ExtraCertificates {
  const CurlLibrary* lib = nullptr;
  const std::string* file = nullptr;
  std::optional<Error> error;
};

CURLcode addExtraCertificates(CURL*, void* sslContext, void* data) {
  auto* extra = static_cast<ExtraCertificates*>(data);
  try {
    auto text = readRegularFile(*extra->file, maxCertificateFileBytes);
    X509_STORE* store = extra->lib->ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!text) {
      extra->error = Error("NODE_EXTRA_CA_CERTS: " + text.error().message());
    } else if (store == nullptr || addPEMCertificates(store, *text) == 0) {
      extra->error =
          Error("NODE_EXTRA_CA_CERTS: " + *extra->file + " holds no certificate TLS can use");
    }
  } catch (...) {
    extra->error = Error("NODE_EXTRA_CA_CERTS: out of memory");
  }
  return extra->error ? CURLE_SSL_CACERT_BADFILE : CURLE_OK;
}

// The trusted authorities in place of the library's defaults where the
// settings name any: a directory replaces the system's directory, a bundle
// the system's bundle, and extra certificates join the store the library
// makes of them.
Status setTrust(const CurlLibrary& lib, CURL* curl, const TrustSettings& trust,
                ExtraCertificates& extra) {
  if (!trust.directory.empty()) lib.easy_setopt(curl, CURLOPT_CAPATH, trust.directory.c_str());
  if (!trust.bundleFile.empty()) lib.easy_setopt(curl, CURLOPT_CAINFO, trust.bundleFile.c_str());
  if (trust.extraFile.empty()) return okStatus();
  extra = ExtraCertificates{&lib, &trust.extraFile, std::nullopt};
  if (lib.ssl_ctx_get_cert_store == nullptr ||
      lib.easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraCertificates) != CURLE_OK) {
    return Error(
        "NODE_EXTRA_CA_CERTS: this libcurl cannot take extra certificates (it is not "
        "built on OpenSSL)");
  }
  lib.easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &extra);
  return okStatus();
}

// curl's text for the code, then the detail of its error buffer (which some
// versions end with that same text again).
Error transportError(const CurlLibrary& lib, CURLcode code, const char* errorBuffer) {
  std::string message = lib.easy_strerror(code);
  std::string detail = trimTrailingNewlines(errorBuffer);
  std::string repeated = ": " + message;
  if (detail.size() > repeated.size() &&
      detail.compare(detail.size() - repeated.size(), repeated.size(), repeated) == 0) {
    detail.resize(detail.size() - repeated.size());
  }
  if (!detail.empty() && detail != message) message += ": " + detail;
  Error error(message);
  if (code == CURLE_OPERATION_TIMEDOUT) error.withTimedOut();
  return error;
}

struct MultiDeleter {
  const CurlLibrary* lib = nullptr;
  void operator()(CURLM* multi) const { lib->multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// The transfer driven by hand, so that one poll watches both its sockets and
// the cancel descriptor.
CURLcode performCancellable(const CurlLibrary& lib, CURL* curl, int cancelFd, bool& cancelled) {
  MultiHandle multi(lib.multi_init(), MultiDeleter{&lib});
  if (!multi || lib.multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  int running = 1;
  for (;;) {
    if (lib.multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_SEND_ERROR;
      break;
    }
    if (running == 0) break;
    curl_waitfd cancel{cancelFd, CURL_WAIT_POLLIN, 0};
    if (lib.multi_poll(multi.get(), &cancel, 1, 1000, nullptr) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    if (cancel.revents != 0) {
      cancelled = true;
      break;
    }
  }
  int queued = 0;
  while (CURLMsg* message = lib.multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
      result = message->data.result;
    }
  }
  lib.multi_remove_handle(multi.get(), curl);
  return result;
}

CURLcode perform(const CurlLibrary& lib, CURL* curl, int cancelFd, bool& cancelled) {
  if (cancelFd < 0) return lib.easy_perform(curl);
  return performCancellable(lib, curl, cancelFd, cancelled);
}

}  // namespace

bool isHTTPToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isMessageFramingHeader(std::string_view name) {
  return equalFoldAscii(name, "Host") || equalFoldAscii(name, "Content-Length") ||
         equalFoldAscii(name, "Transfer-Encoding");
}

std::string canonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

bool isLoopbackHost(std::string_view host) {
  if (equalFoldAscii(host, "localhost") || equalFoldAscii(host, "localhost.")) return true;
  if (host == "[::1]" || host == "::1") return true;
  in_addr address{};
  std::string text(host);
  return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

Result<RequestURL> formRequestURL(std::string_view url) {
  ORV_ASSIGN_OR_RETURN(const CurlLibrary* lib, curlLibrary());
  RequestURL formed{escapeRequestTarget(url), {}};
  URLHandle parsed(lib->url(), CurlDeleter{lib});
  if (!parsed) return Error("out of memory");
  CURLUcode code = lib->url_set(parsed.get(), CURLUPART_URL, formed.text.c_str(), CURLU_PATH_AS_IS);
  char* host = nullptr;
  if (code == CURLUE_OK) code = lib->url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  if (code != CURLUE_OK) return Error("invalid URL " + quote(url) + ": " + lib->url_strerror(code));
  formed.host = host;
  lib->free(host);
  return formed;
}

BodyReader bodyFromBytes(std::string bytes) {
  struct State {
    std::string bytes;
    std::size_t offset = 0;
  };
  auto state = std::make_shared<State>(State{std::move(bytes)});
  BodyReader reader;
  reader.length = state->bytes.size();
  reader.read = [state](char* buffer, std::size_t capacity) -> Result<std::size_t> {
    std::size_t count = std::min(capacity, state->bytes.size() - state->offset);
    state->bytes.copy(buffer, count, state->offset);
    state->offset += count;
    return count;
  };
  reader.rewind = [state]() -> Status {
    state->offset = 0;
    return okStatus();
  };
  return reader;
}

Result<BodyReader> bodyFromFile(const std::string& path) {
  auto fd = std::make_shared<UniqueFd>(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd->valid()) return systemError("open", path, errno);
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) return Error("open " + path + ": not a regular file");
  BodyReader reader;
  reader.read = [fd, path](char* buffer, std::size_t capacity) -> Result<std::size_t> {
    for (;;) {
      ssize_t got = ::read(fd->get(), buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return systemError("read", path, errno);
    }
  };
  reader.rewind = [fd, path]() -> Status {
    if (::lseek(fd->get(), 0, SEEK_SET) != 0) return systemError("seek", path, errno);
    return okStatus();
  };
  return reader;
}

Result<HTTPReply> httpSend(const HTTPExchange& exchange) {
  if (!isToken(exchange.method)) return Error("invalid method " + quote(exchange.method));
  auto url = formRequestURL(exchange.url);
  if (!url) return url.error();
  ORV_ASSIGN_OR_RETURN(const CurlLibrary* loaded, curlLibrary());
  const CurlLibrary& lib = *loaded;
  auto headers = buildHeaders(lib, exchange);
  if (!headers) return headers.error();
  const int cancelFd = exchange.basis.cancellation.fd();
  if (isReadableNow(cancelFd)) return Error("request cancelled");
  ExtraCertificates extra;  // the handle's TLS set-up reaches it, so it outlives the handle
  EasyHandle curl(lib.easy_init(), CurlDeleter{&lib});
  if (!curl) return Error("cannot start an HTTP transfer");

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.maxReplyBytes = exchange.basis.maxReplyBytes;
  transfer.cutLongReply = exchange.basis.cutLongReply;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  setConnection(lib, curl.get(), *url, exchange.timeout, errorBuffer);
  setProxy(lib, curl.get(), *url, exchange.basis.environment);
  ORV_TRY(setTrust(lib, curl.get(), exchange.trust, extra));
  setMethod(lib, curl.get(), exchange.method, exchange.body.has_value());
  setBody(lib, curl.get(), exchange.method, exchange.body, transfer);
  lib.easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers->get());
  lib.easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, receive);
  lib.easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  lib.easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, receiveHeader);
  lib.easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
  // A proxy's answer to CONNECT is no header block of the reply.
  lib.easy_setopt(curl.get(), CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  bool cancelled = false;
  CURLcode code = perform(lib, curl.get(), cancelFd, cancelled);
  if (cancelled) return Error("request cancelled");
  if (extra.error) return *extra.error;
  if (transfer.bodyError) return *transfer.bodyError;
  if (transfer.replyTooLarge) {
    return Error("reply larger than " + std::to_string(exchange.basis.maxReplyBytes) + " bytes");
  }
  if (code != CURLE_OK) {
    Error error = transportError(lib, code, errorBuffer);
    if (failedInReplyBody(lib, transfer, code)) error.withInReplyBody();
    return error;
  }
  if (!transfer.headersComplete)
    return Error("the reply ended before its header block was complete");
  long status = 0;
  lib.easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return HTTPReply{static_cast<int>(status), std::move(transfer.reply)};
}

namespace {

class CurlTransport final : public HTTPTransport {
 public:
  Result<HTTPReply> send(const HTTPExchange& exchange) override { return httpSend(exchange); }
};

}  // namespace

Result<HTTPExchange> newExchange(std::string method, std::string url, ExchangeBasis basis) {
  ORV_ASSIGN_OR_RETURN(TrustSettings trust, trustSettingsFrom(basis.environment));
  return HTTPExchange(std::move(method), std::move(url), std::move(basis), std::move(trust));
}

Result<std::string> sendExchange(HTTPTransport& transport, const HTTPExchange& exchange) {
  auto reply = transport.send(exchange);
  const ExchangeBasis& basis = exchange.basis;
  if (!reply) {
    if (basis.transportFailure.empty() || reply.error().inReplyBody()) return reply.error();
    return Error::wrap(basis.transportFailure, reply.error());
  }
  if (reply->status < 200 || reply->status > 299) {
    Error error(basis.statusFailure + " " + std::to_string(reply->status) + ": " +
                trimSpace(reply->body));
    return error.withHTTPStatus(reply->status);
  }
  return std::move(reply->body);
}

HTTPTransport& curlTransport() {
  static CurlTransport transport;
  return transport;
}

}  // namespace orvanta
