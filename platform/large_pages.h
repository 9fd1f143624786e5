// Buffers of megabytes that are read through at every use (a long record,
// the FFT's window, transform and spectrum), in 2 MiB pages where the
// kernel has them: one TLB entry then covers what 512 small pages would,
// and a fresh buffer takes one fault per 2 MiB, not one per 4 KiB.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace plat {

// At least 64-byte aligned; a request of 2 MiB or more starts on a 2 MiB
// boundary and is offered huge pages (a hint: without them it works the
// same). Nullptr when there is no memory. Freed by LargeFree.
void* LargeAlloc(size_t bytes);
void LargeFree(void* p);

struct LargeDeleter {
  void operator()(void* p) const { LargeFree(p); }
};

// An owned array of such a buffer; MakeLargeArray's starts zeroed.
template <class T>
using LargeArray = std::unique_ptr<T[], LargeDeleter>;

template <class T>
LargeArray<T> MakeLargeArray(size_t n) {
  if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
  void* p = LargeAlloc(n * sizeof(T));
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, n * sizeof(T));
  return LargeArray<T>(static_cast<T*>(p));
}

// An allocator for containers of such buffers.
template <class T>
struct LargePages {
  using value_type = T;
  LargePages() = default;
  template <class U>
  LargePages(const LargePages<U>&) {}
  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = LargeAlloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { LargeFree(p); }
  template <class U>
  bool operator==(const LargePages<U>&) const { return true; }
  template <class U>
  bool operator!=(const LargePages<U>&) const { return false; }
};

}  // namespace plat
