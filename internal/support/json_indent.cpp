#include "internal/support/json.h"
#include "internal/support/json_scan.h"

namespace orvanta {
namespace {

using jsonscan::Scalar;

// Past this depth the whole text is checked first, so that a body of a
// million "[" fails before its indentation is written out.
constexpr std::size_t checkedDepth = 512;

class Indenter {
 public:
  Indenter(std::string_view text, std::string_view indent, std::string& out)
      : text_(text), indent_(indent), out_(out), pad_("\n") {}

  bool beginContainer(const char* at) {
    openPending();
    if (depth_ >= checkedDepth && !checked_) {
      checked_ = true;
      if (!isValidJson(text_)) return false;
    }
    out_ += *at;
    pending_ = true;
    return true;
  }
  void endContainer(const char* at, bool empty) {
    if (empty) {
      pending_ = false;
    } else {
      --depth_;
      newline();
    }
    out_ += *at;
  }
  void key(const char* begin, const char* end, bool) { token(begin, end); }
  void string(const char* begin, const char* end, bool) { token(begin, end); }
  void scalar(const char* begin, const char* end, Scalar) { token(begin, end); }
  void comma() {
    out_ += ',';
    newline();
  }
  void colon() { out_ += ": "; }
  void trailing(const char* begin, const char* end) { out_.append(begin, end); }

 private:
  void token(const char* begin, const char* end) {
    openPending();
    out_.append(begin, end);
  }
  // The first element of a container goes one level deeper on a new line;
  // waiting for it keeps empty containers as "{}" and "[]".
  void openPending() {
    if (!pending_) return;
    pending_ = false;
    ++depth_;
    newline();
  }
  void newline() {
    const std::size_t size = 1 + depth_ * indent_.size();
    while (pad_.size() < size) pad_ += indent_;
    out_.append(pad_.data(), size);
  }

  std::string_view text_;
  std::string_view indent_;
  std::string& out_;
  std::string pad_;  // "\n" and the indent repeated for the deepest level so far
  std::size_t depth_ = 0;
  bool pending_ = false;
  bool checked_ = false;
};

}  // namespace

std::optional<std::string> indentJson(std::string_view text, std::string_view indent) {
  try {
    std::string out;
    out.reserve(text.size() + text.size() / 2 + 16);
    Indenter indenter(text, indent, out);
    if (jsonscan::walk(text, indenter)) return std::nullopt;
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace orvanta
