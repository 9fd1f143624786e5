#include "analysis/measure/measure_draw_bands.h"

#include <algorithm>

#include "ui/draw/draw.h"

namespace {
constexpr char16_t kUnicodeMark = 1, kAsciiMark = 2, kEnd = 0;
constexpr int kWordParts = 4, kPartBits = 16;
}  // namespace

void MeaPanelBands::AddWord(std::u16string& key, uint64_t word) {
  for (int i = 0; i < kWordParts; ++i) key.push_back(char16_t(word >> (kPartBits * i)));
}

void MeaPanelBands::AddText(std::u16string& key, const uint16_t* text) {
  key.push_back(kUnicodeMark);
  if (text)
    for (; *text; ++text) key.push_back(char16_t(*text));
  key.push_back(kEnd);
}

void MeaPanelBands::AddText(std::u16string& key, const char* text) {
  key.push_back(kAsciiMark);
  if (text)
    for (; *text; ++text) key.push_back(char16_t(uint8_t(*text)));
  key.push_back(kEnd);
}

bool MeaPanelBands::NewBase() {
  if (!base_.empty() && key_ == baseKey_) return false;
  baseKey_.swap(key_);
  for (std::u16string& band : bands_) band.clear();
  return true;
}

void MeaPanelBands::SaveBase(const uint32_t* buffer, int r0, int r1) {
  baseTop_ = std::max(0, r0);
  baseBottom_ = std::max(baseTop_, std::min(int(Draw::kHeight), r1));
  base_.assign(buffer + size_t(baseTop_) * Draw::kWidth, buffer + size_t(baseBottom_) * Draw::kWidth);
}

bool MeaPanelBands::Renew(int band, uint32_t* buffer, int r0, int r1) {
  if (band < 0 || size_t(band) >= bands_.size()) return false;
  std::u16string& held = bands_[size_t(band)];
  // An empty key is never held: a band just forgotten is always drawn.
  if (!held.empty() && held == key_) return false;
  held.swap(key_);
  r0 = std::max(r0, baseTop_);
  r1 = std::min(r1, baseBottom_);
  if (r0 < r1)
    std::copy(base_.begin() + ptrdiff_t(r0 - baseTop_) * Draw::kWidth,
              base_.begin() + ptrdiff_t(r1 - baseTop_) * Draw::kWidth,
              buffer + size_t(r0) * Draw::kWidth);
  return true;
}
