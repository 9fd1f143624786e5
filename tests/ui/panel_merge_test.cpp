// A panel merged onto a page, pixel by pixel against the blend written out a
// byte at a time (page byte x 23 / 128 + panel byte x 210 / 256), for every
// rule the drawing objects use: copied or blended, key colours compared on
// 24 or 32 bits, red and blue exchanged; clipped at the screen's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ui/draw/draw.h"
#include "ui/draw/panel_merge.h"

namespace {
using panel_merge::Key;
using panel_merge::Rule;

constexpr uint32_t kKeyColour = 0x00FFF200;

uint32_t ByteBlend(uint32_t page, uint32_t panel, bool swap) {
  uint32_t out = 0;
  for (int b = 0; b < 3; ++b) {
    const uint32_t pageByte = page >> (8 * b) & 0xFF;
    const uint32_t panelByte = panel >> (8 * (swap ? 2 - b : b)) & 0xFF;
    out |= (((pageByte * 23) >> 7) + ((panelByte * 210) >> 8)) << (8 * b);
  }
  return out;
}

bool Keyed(uint32_t pixel, Key key) {
  if (key == Key::kLow24) return (pixel & 0xFFFFFF) == kKeyColour;
  if (key == Key::kWord) return pixel == kKeyColour;
  return false;
}

struct Screens {
  std::vector<uint32_t> panel, page;
};

// Random pixels, with a share of key colours (24-bit ones with a top byte
// set too, which only a 24-bit key leaves out).
Screens RandomScreens(unsigned seed) {
  std::mt19937 rng(seed);
  Screens s{std::vector<uint32_t>(size_t(Draw::kWidth) * Draw::kHeight),
            std::vector<uint32_t>(size_t(Draw::kWidth) * Draw::kHeight)};
  for (size_t i = 0; i < s.panel.size(); ++i) {
    const uint32_t r = rng();
    s.panel[i] = r % 7 == 0 ? kKeyColour : r % 7 == 1 ? kKeyColour | 0xAB000000u : rng();
    s.page[i] = rng();
  }
  return s;
}

void ExpectMerged(const Rule& rule, int row, int col, int width, int height, const std::string& name) {
  const Screens before = RandomScreens(unsigned(row * 1000 + col));
  std::vector<uint32_t> page = before.page;
  panel_merge::Merge(before.panel.data(), page.data(), row, col, width, height, rule);
  int wrong = 0;
  for (int r = 0; r < Draw::kHeight; ++r)
    for (int c = 0; c < Draw::kWidth; ++c) {
      const size_t i = size_t(r) * Draw::kWidth + size_t(c);
      const uint32_t p = before.panel[i], q = before.page[i];
      uint32_t want = q;
      if (r >= row && r < row + height && c >= col && c < col + width) {
        const Key key = rule.blend ? rule.blendKey : rule.copyKey;
        if (!Keyed(p, key)) want = rule.blend ? ByteBlend(q, p, rule.swapRedBlue) : p;
      }
      if (page[i] != want && ++wrong <= 3)
        ADD_FAILURE() << name << ": row " << r << " column " << c << " got " << std::hex << page[i] << " want " << want;
    }
  EXPECT_EQ(wrong, 0) << name;
}

TEST(PanelMerge, EveryRuleMatchesTheByteBlendAndLeavesTheRestAlone) {
  const Key keys[] = {Key::kNone, Key::kLow24, Key::kWord};
  for (bool blend : {false, true})
    for (bool swap : {false, true})
      for (Key key : keys) {
        Rule rule;
        rule.blend = blend;
        rule.swapRedBlue = swap;
        (blend ? rule.blendKey : rule.copyKey) = key;
        rule.keyColour = kKeyColour;
        const std::string name = std::string(blend ? "blend" : "copy") + (swap ? ", swapped" : "") + ", key " +
                                 std::to_string(int(key));
        ExpectMerged(rule, 100, 62, 537, 291, name);  // an odd width: blocks and a rest
        ExpectMerged(rule, -7, 790, 40, 20, name + ", clipped top right");
        ExpectMerged(rule, 470, -5, 13, 30, name + ", clipped bottom left");
      }
}

TEST(PanelMerge, NothingOffTheScreenOrWithoutABuffer) {
  Screens s = RandomScreens(7);
  const std::vector<uint32_t> page = s.page;
  Rule rule;
  rule.blend = true;
  panel_merge::Merge(s.panel.data(), s.page.data(), 480, 0, 100, 10, rule);
  panel_merge::Merge(s.panel.data(), s.page.data(), 0, -100, 100, 10, rule);
  panel_merge::Merge(s.panel.data(), s.page.data(), 10, 10, 0, 10, rule);
  panel_merge::Merge(nullptr, s.page.data(), 10, 10, 100, 10, rule);
  panel_merge::Merge(s.panel.data(), nullptr, 10, 10, 100, 10, rule);
  EXPECT_TRUE(s.page == page);
}

}  // namespace
