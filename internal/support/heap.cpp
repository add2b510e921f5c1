#include "internal/support/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace orvanta {
namespace {

void reserveHeap(std::size_t bytes) {
#if defined(__GLIBC__)
  constexpr std::size_t maxBytes = std::size_t{1} << 30;
  constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
  bytes = std::min(bytes, maxBytes);
  // With both thresholds raised the block comes from the top of the heap and,
  // freed, stays there for the small allocations that follow.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(maxBytes));
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (start + hugePage - 1) & ~(hugePage - 1);
  if (aligned < start + bytes) {
    ::madvise(reinterpret_cast<void*>(aligned), start + bytes - aligned, MADV_HUGEPAGE);
  }
  std::free(block);
#else
  (void)bytes;
#endif
}

class ProcessHeap final : public Heap {
 public:
  void reserve(std::size_t bytes) override {
    if (reserved_ || bytes == 0) return;
    reserved_ = true;
    reserveHeap(bytes);
  }

 private:
  bool reserved_ = false;
};

}  // namespace

Heap& processHeap() {
  static ProcessHeap heap;
  return heap;
}

}  // namespace orvanta
