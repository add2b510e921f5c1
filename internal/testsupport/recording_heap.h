// A heap for tests: it only records what it was asked to reserve.
#pragma once

#include <cstddef>
#include <vector>

#include "internal/support/heap.h"

namespace orvanta::testing {

class RecordingHeap final : public Heap {
 public:
  void reserve(std::size_t bytes) override { reserved.push_back(bytes); }
  std::vector<std::size_t> reserved;
};

}  // namespace orvanta::testing
