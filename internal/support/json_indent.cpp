#include "internal/support/json.h"
#include "internal/support/json_scan.h"

namespace orvanta {
namespace {

using jsonscan::Scalar;

// Where the indenter's bytes go: first only counted (which also checks the
// whole text, so nothing is written for invalid input), then written into a
// string reserved to the exact size.
struct ByteCounter {
  std::size_t size = 0;
  void append(const char*, std::size_t n) { size += n; }
  void push(char) { ++size; }
  void newline(std::size_t depth, std::string_view indent) { size += 1 + depth * indent.size(); }
};

class ByteWriter {
 public:
  ByteWriter(std::string& out, std::string_view indent) : out_(out), indent_(indent), pad_("\n") {}
  void append(const char* p, std::size_t n) { out_.append(p, n); }
  void push(char c) { out_.push_back(c); }
  void newline(std::size_t depth, std::string_view) {
    const std::size_t size = 1 + depth * indent_.size();
    while (pad_.size() < size) pad_ += indent_;
    out_.append(pad_.data(), size);
  }

 private:
  std::string& out_;
  std::string_view indent_;
  std::string pad_;  // "\n" and the indent repeated for the deepest level so far
};

template <class Out>
class Indenter {
 public:
  Indenter(Out& out, std::string_view indent) : out_(out), indent_(indent) {}

  bool beginContainer(const char* at) {
    openPending();
    out_.push(*at);
    pending_ = true;
    return true;
  }
  void endContainer(const char* at, bool empty) {
    if (empty) {
      pending_ = false;
    } else {
      --depth_;
      out_.newline(depth_, indent_);
    }
    out_.push(*at);
  }
  void key(const char* begin, const char* end, bool) { token(begin, end); }
  void string(const char* begin, const char* end, bool) { token(begin, end); }
  void scalar(const char* begin, const char* end, Scalar) { token(begin, end); }
  void comma() {
    out_.push(',');
    out_.newline(depth_, indent_);
  }
  void colon() { out_.append(": ", 2); }
  void trailing(const char* begin, const char* end) { token(begin, end); }

 private:
  void token(const char* begin, const char* end) {
    openPending();
    out_.append(begin, static_cast<std::size_t>(end - begin));
  }
  // The first element of a container goes one level deeper on a new line;
  // waiting for it keeps empty containers as "{}" and "[]".
  void openPending() {
    if (!pending_) return;
    pending_ = false;
    ++depth_;
    out_.newline(depth_, indent_);
  }

  Out& out_;
  std::string_view indent_;
  std::size_t depth_ = 0;
  bool pending_ = false;
};

}  // namespace

std::optional<std::string> indentJSON(std::string_view text, std::string_view indent) {
  try {
    ByteCounter counter;
    Indenter<ByteCounter> sizer(counter, indent);
    if (jsonscan::walk(text, sizer)) return std::nullopt;
    std::string out;
    out.reserve(counter.size);
    ByteWriter writer(out, indent);
    Indenter<ByteWriter> indenter(writer, indent);
    (void)jsonscan::walk(text, indenter);
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace orvanta
