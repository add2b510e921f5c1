// The heap made ready, once, for a read that builds a large number of small
// records from one input (a service manifest of thousands of operations).
// Such a read spends much of its time in page faults as the heap first
// touches fresh memory 4 KiB at a time; grown in one step and marked for
// huge pages, it faults 2 MiB at a time where the kernel offers them.
// Process-wide: from then on large blocks also come from the heap and freed
// memory stays with the process until it exits, which suits a command that
// runs once. So whether a run may shape the heap is the entry point's
// choice: it hands the commands this process's heap, tests hand a fake.
#pragma once

#include <cstddef>

namespace orvanta {

class Heap {
 public:
  virtual ~Heap() = default;
  // Grows the heap by about `bytes` (at most 1 GiB), untouched; later calls
  // do nothing.
  virtual void reserve(std::size_t bytes) = 0;
};

// This process's heap. Nothing changes where the C library is not glibc.
Heap& processHeap();

}  // namespace orvanta
