#include "ui/draw/panel_merge.h"

#include <algorithm>
#include <cstddef>

#include "ui/draw/draw.h"

namespace panel_merge {
namespace {

constexpr uint32_t kLow24 = 0xFFFFFF;

template <Key kKey>
bool Keyed(uint32_t pixel, uint32_t key) {
  if constexpr (kKey == Key::kLow24) return (pixel & kLow24) == key;
  if constexpr (kKey == Key::kWord) return pixel == key;
  return false;
}

uint32_t SwapRedBlue(uint32_t p) { return (p & 0xFF00) | (p >> 16 & 0xFF) | (p & 0xFF) << 16; }

// One row, written branch-free (a select per pixel) so that it vectorises.
// The rows go in blocks of a fixed count, which the compiler vectorises at
// any optimisation level that vectorises at all, then the rest one by one.
constexpr int kBlock = 16;

template <bool kSwap, Key kKey>
void BlendPixels(const uint32_t* __restrict panel, uint32_t* __restrict page, int n, uint32_t key) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = panel[i], q = page[i];
    const uint32_t out = BlendPixel(q, kSwap ? SwapRedBlue(p) : p);
    page[i] = Keyed<kKey>(p, key) ? q : out;
  }
}

template <bool kSwap, Key kKey>
inline __attribute__((always_inline)) void BlendRowBody(const uint32_t* __restrict panel,
                                                         uint32_t* __restrict page, int n, uint32_t key) {
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) BlendPixels<kSwap, kKey>(panel + i, page + i, kBlock, key);
  BlendPixels<kSwap, kKey>(panel + i, page + i, n - i, key);
}

template <bool kSwap, Key kKey>
void BlendRow(const uint32_t* __restrict panel, uint32_t* __restrict page, int n, uint32_t key) {
  BlendRowBody<kSwap, kKey>(panel, page, n, key);
}

#if defined(__x86_64__)
// The same row in AVX2 where the processor has it: twice the pixels a
// step, about half the time of the SSE2 baseline.
template <bool kSwap, Key kKey>
__attribute__((target("avx2"))) void BlendRowAvx2(const uint32_t* __restrict panel, uint32_t* __restrict page,
                                                  int n, uint32_t key) {
  BlendRowBody<kSwap, kKey>(panel, page, n, key);
}
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <Key kKey>
void CopyPixels(const uint32_t* __restrict panel, uint32_t* __restrict page, int n, uint32_t key) {
  for (int i = 0; i < n; ++i) page[i] = Keyed<kKey>(panel[i], key) ? page[i] : panel[i];
}

template <Key kKey>
void CopyRow(const uint32_t* __restrict panel, uint32_t* __restrict page, int n, uint32_t key) {
  if constexpr (kKey == Key::kNone) {
    std::copy(panel, panel + n, page);
  } else {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) CopyPixels<kKey>(panel + i, page + i, kBlock, key);
    CopyPixels<kKey>(panel + i, page + i, n - i, key);
  }
}

using RowFn = void (*)(const uint32_t*, uint32_t*, int, uint32_t);

template <bool kSwap, Key kKey>
RowFn BlendOf() {
#if defined(__x86_64__)
  if (HasAvx2()) return BlendRowAvx2<kSwap, kKey>;
#endif
  return BlendRow<kSwap, kKey>;
}

template <bool kSwap>
RowFn BlendFor(Key key) {
  switch (key) {
    case Key::kLow24: return BlendOf<kSwap, Key::kLow24>();
    case Key::kWord: return BlendOf<kSwap, Key::kWord>();
    case Key::kNone: break;
  }
  return BlendOf<kSwap, Key::kNone>();
}

RowFn RowFor(const Rule& rule) {
  if (rule.blend)
    return rule.swapRedBlue ? BlendFor<true>(rule.blendKey) : BlendFor<false>(rule.blendKey);
  switch (rule.copyKey) {
    case Key::kLow24: return CopyRow<Key::kLow24>;
    case Key::kWord: return CopyRow<Key::kWord>;
    case Key::kNone: break;
  }
  return CopyRow<Key::kNone>;
}

}  // namespace

void Merge(const uint32_t* panel, uint32_t* page, int row, int col, int width, int height,
           const Rule& rule) {
  if (!panel || !page) return;
  const int r0 = std::max(0, row), c0 = std::max(0, col);
  const int r1 = std::min(Draw::kHeight, row + height), c1 = std::min(Draw::kWidth, col + width);
  if (r0 >= r1 || c0 >= c1) return;
  Draw::NoteWrites(page, r0, r1, c0, c1);
  const RowFn merge = RowFor(rule);
  for (int r = r0; r < r1; ++r) {
    const size_t at = size_t(r) * Draw::kWidth + size_t(c0);
    merge(panel + at, page + at, c1 - c0, rule.keyColour);
  }
}

}  // namespace panel_merge
