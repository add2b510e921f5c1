// Errors are values: every fallible function answers a Result, and only the
// entry point turns an error into the final line and exit status 1.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvanta {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // "context: cause", keeping the cause reachable for callers that inspect it.
  static Error wrap(std::string_view context, const Error& cause) {
    Error e(std::string(context) + ": " + cause.message_);
    e.cause_ = std::make_shared<const Error>(cause);
    e.httpStatus_ = cause.httpStatus_;
    e.timedOut_ = cause.timedOut_;
    e.inReplyBody_ = cause.inReplyBody_;
    return e;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }

  // Status code of a platform reply outside 200-299, 0 otherwise; survives wrapping.
  int httpStatus() const { return httpStatus_; }
  Error& withHTTPStatus(int status) {
    httpStatus_ = status;
    return *this;
  }

  // True when a deadline ran out somewhere down the chain.
  bool timedOut() const { return timedOut_; }
  Error& withTimedOut() {
    timedOut_ = true;
    return *this;
  }

  // True when an HTTP exchange failed while reading the body of a reply
  // whose header block had arrived whole (a short body, a time-out mid-body).
  bool inReplyBody() const { return inReplyBody_; }
  Error& withInReplyBody() {
    inReplyBody_ = true;
    return *this;
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int httpStatus_ = 0;
  bool timedOut_ = false;
  bool inReplyBody_ = false;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::make_shared<Error>(std::move(error))) {}  // NOLINT

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::shared_ptr<Error> error_;
};

using Status = Result<void>;

inline Status okStatus() { return Status(); }

}  // namespace orvanta

// Returns the error of a failed Status or Result from the enclosing function.
#define ORV_TRY(expr)                                 \
  do {                                                \
    auto&& orvTryResult_ = (expr);                    \
    if (!orvTryResult_) return orvTryResult_.error(); \
  } while (0)

#define ORV_CONCAT_INNER_(a, b) a##b
#define ORV_CONCAT_(a, b) ORV_CONCAT_INNER_(a, b)

// `ORV_ASSIGN_OR_RETURN(auto body, request(...));` declares (or assigns) the
// value of a successful Result, or returns its error from the enclosing function.
#define ORV_ASSIGN_OR_RETURN(lhs, expr) \
  ORV_ASSIGN_OR_RETURN_IMPL_(ORV_CONCAT_(orvAssignResult_, __LINE__), lhs, expr)
#define ORV_ASSIGN_OR_RETURN_IMPL_(result, lhs, expr) \
  auto result = (expr);                               \
  if (!result) return result.error();                 \
  lhs = std::move(result).value()
