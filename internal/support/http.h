// One HTTP exchange on libcurl, with the settings every client of the system
// needs (no proxy for loopback, redirects only over http and https, no
// Authorization to another host, no "Expect: 100-continue", the trusted
// certificate authorities of the environment), and the transport interface
// through which commands reach it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/support/cancellation.h"
#include "internal/support/duration.h"
#include "internal/support/env.h"
#include "internal/support/error.h"
#include "internal/support/tls_trust.h"

namespace orvanta {

// A request body read piece by piece. `read` fills up to `capacity` bytes and
// answers how many it wrote (0 at the end) or an error. `length` is the total
// size when known (sent as Content-Length), else the body goes chunked.
struct BodyReader {
  std::function<Result<std::size_t>(char* buffer, std::size_t capacity)> read;
  std::optional<std::uint64_t> length;
  // Starts the body again from its first byte (redirects that resend it);
  // empty when the body cannot be replayed.
  std::function<Status()> rewind;
};

// A body held in memory.
BodyReader bodyFromBytes(std::string bytes);

// A body streamed from a regular file as it is read, without a declared
// length (so it goes chunked), rewound by seeking to its start. The file is
// opened now, without following a link at the path and without blocking on a
// FIFO, and closed when the last copy of the reader goes away.
Result<BodyReader> bodyFromFile(const std::string& path);

// What an exchange cannot go without, given when it is made (newExchange).
struct ExchangeBasis {
  // Where proxy settings (http_proxy, https_proxy, all_proxy, no_proxy and
  // their upper-case forms but HTTP_PROXY, as curl reads them) and the
  // trusted certificate authorities (tls_trust.h) come from: a command's
  // Context environment, never this process's own. Loopback destinations
  // never use a proxy.
  const Environment& environment;
  // Nothing is sent once it was thrown, and a transfer under way is aborted
  // at once when it is.
  const Cancellation& cancellation;
  // The largest reply body kept; a longer one ends the exchange with an
  // error, or with cutLongReply is cut there (the rest is read and dropped).
  // 0: no limit.
  std::size_t maxReplyBytes;
  bool cutLongReply = false;
  // How a failed exchange reads (sendExchange): a status outside 200-299 as
  // "<statusFailure> <status>: <trimmed body>"; a failure of the exchange
  // itself as the transport's error, wrapped as "<transportFailure>: ..."
  // when that is given (a reply that broke off in its body stays unwrapped).
  std::string statusFailure = {};
  std::string transportFailure = {};
};

struct HTTPExchange {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given, in order
  std::optional<BodyReader> body;
  Duration timeout{0};  // the whole exchange; 0: none
  ExchangeBasis basis;
  TrustSettings trust;  // read from the basis's environment

 private:
  friend Result<HTTPExchange> newExchange(std::string method, std::string url, ExchangeBasis basis);
  HTTPExchange(std::string methodName, std::string target, ExchangeBasis exchangeBasis,
               TrustSettings trustSettings)
      : method(std::move(methodName)),
        url(std::move(target)),
        basis(std::move(exchangeBasis)),
        trust(std::move(trustSettings)) {}
};

// The one way an exchange is made: its trust settings are read from the
// basis's environment here, so a certificate file or directory that is
// named but cannot be used fails before anything is sent.
Result<HTTPExchange> newExchange(std::string method, std::string url, ExchangeBasis basis);

struct HTTPReply {
  int status = 0;
  std::string body;
};

// A URL ready for the HTTP library: blanks, control bytes and bytes >= 0x80
// escaped, everything else (dot segments included) kept; fails when it does
// not parse as an http or https URL, or when libcurl, which parses it, cannot
// be loaded.
struct RequestURL {
  std::string text;
  std::string host;  // as written in the URL, brackets of an IPv6 literal included
};
Result<RequestURL> formRequestURL(std::string_view url);

// "content-TYPE" -> "Content-Type": the first letter and every letter after a
// hyphen upper-case, the other letters lower-case.
std::string canonicalHeaderName(std::string_view name);

// An HTTP token (RFC 9110): a method or a header name.
bool isHTTPToken(std::string_view text);

// Host, Content-Length and Transfer-Encoding, in any letter case: the
// library sets them itself from the URL and the body, so a value given for
// them could only contradict what is sent.
bool isMessageFramingHeader(std::string_view name);

// localhost, 127.0.0.0/8 and ::1: never reached through a proxy.
bool isLoopbackHost(std::string_view host);

// Sends the exchange with libcurl, which the first exchange loads; when it
// cannot be loaded, every exchange answers that error. A header value
// holding a control byte other than the horizontal tab (0x00-0x08,
// 0x0a-0x1f, 0x7f), or a name that is not an HTTP token, is refused before
// anything is sent.
// Transport failures answer the library's error text (timedOut() set for a
// time-out); a reply that ends before the blank line closing its header
// block is a failed exchange too, and a cancelled exchange answers "request
// cancelled". A failure while reading the body of a reply whose header block
// had arrived (a body shorter than its Content-Length, a time-out mid-body)
// is marked inReplyBody(); a redirect that is not followed (the limit of
// ten, a scheme other than http and https) is a failed exchange.
Result<HTTPReply> httpSend(const HTTPExchange& exchange);

// Where commands send their HTTP exchanges: libcurl in the tool, a table of
// canned replies in most tests.
class HTTPTransport {
 public:
  virtual ~HTTPTransport() = default;
  virtual Result<HTTPReply> send(const HTTPExchange& exchange) = 0;
};

// Sends the exchange through the transport and answers the reply body for a
// status from 200 to 299, else the error its basis describes (a status
// error carries the status).
Result<std::string> sendExchange(HTTPTransport& transport, const HTTPExchange& exchange);

// httpSend.
HTTPTransport& curlTransport();

}  // namespace orvanta
