// The merge of a panel composed in its own 800 x 480 buffer onto a page:
// copied, or blended over what the page shows (each colour byte: page byte
// x 23/128 + panel byte x 210/256). A key colour may leave pixels out. The
// rectangle merged is reported to the page's write tracking (Draw::NoteWrites).
#pragma once
#include <cstdint>

namespace panel_merge {

enum class Key : uint8_t {
  kNone,   // every pixel merged
  kLow24,  // pixels whose low 24 bits equal the key colour left out
  kWord,   // pixels equal to the key colour (all 32 bits) left out
};

struct Rule {
  bool blend = false;        // blended, or copied
  bool swapRedBlue = false;  // the panel's red and blue exchanged when blending
  Key blendKey = Key::kNone;
  Key copyKey = Key::kNone;
  uint32_t keyColour = 0;
};

// One blended pixel: page x 23/128 + panel x 210/256 per colour byte, the top
// byte 0. The bytes are weighed two at a time in a word; no byte carries
// into the next, as 255 * 23 / 128 + 255 * 210 / 256 < 256.
inline uint32_t BlendPixel(uint32_t page, uint32_t panel) {
  constexpr uint32_t kRedBlue = 0xFF00FF, kGreen = 0xFF00;
  constexpr uint32_t kPageWeight = 23, kPageShift = 7, kPanelWeight = 210, kPanelShift = 8;
  return ((((page & kRedBlue) * kPageWeight) >> kPageShift) & kRedBlue) +
         ((((page & kGreen) * kPageWeight) >> kPageShift) & kGreen) +
         ((((panel & kRedBlue) * kPanelWeight) >> kPanelShift) & kRedBlue) +
         ((((panel & kGreen) * kPanelWeight) >> kPanelShift) & kGreen);
}

// Rows [row, row + height), columns [col, col + width) of `panel` onto the
// same place of `page`, clipped to the screen; nothing when either is null.
void Merge(const uint32_t* panel, uint32_t* page, int row, int col, int width, int height,
           const Rule& rule);

}  // namespace panel_merge
