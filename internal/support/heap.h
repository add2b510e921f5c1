// The heap made ready, once, for a read that builds a large number of small
// records from one input (a service manifest of thousands of operations).
// Such a read spends much of its time in page faults as the heap first
// touches fresh memory 4 KiB at a time; grown in one step and marked for
// huge pages, it faults 2 MiB at a time where the kernel offers them.
// Process-wide: from then on large blocks also come from the heap and freed
// memory stays with the process until it exits, which suits a command that
// runs once.
#pragma once

#include <cstddef>

namespace orvanta {

// Grows the heap by about `bytes` (at most 1 GiB), untouched; later calls do
// nothing. Nothing changes where the C library is not glibc.
void reserveHeap(std::size_t bytes);

}  // namespace orvanta
