#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace plat {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLine = 64;
}  // namespace

void* LargeAlloc(size_t bytes) {
  const size_t align = bytes >= kHugePage ? kHugePage : kLine;
  if (bytes > size_t(-1) - align) return nullptr;
  const size_t size = (bytes + align - 1) / align * align;
  void* p = nullptr;
  if (posix_memalign(&p, align, size ? size : align) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  if (align == kHugePage) madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

void LargeFree(void* p) { std::free(p); }

}  // namespace plat
