// Storage for large flat tables (the YAML node tables): blocks of 2 MiB and
// more come straight from mmap with a transparent-huge-page hint, so that
// filling them costs a few page faults instead of one per 4 KiB page.
// Smaller blocks use the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace orvanta::dynamicservice {

template <class T>
struct TableAllocator {
  using value_type = T;
  static constexpr std::size_t largeBlock = std::size_t(2) << 20;

  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < largeBlock) return static_cast<T*>(::operator new(bytes));
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint; without it the block still works
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < largeBlock) {
      ::operator delete(block);
    } else {
      ::munmap(block, bytes);
    }
  }

  template <class U>
  bool operator==(const TableAllocator<U>&) const {
    return true;
  }
};

}  // namespace orvanta::dynamicservice
