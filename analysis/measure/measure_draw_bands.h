// What a panel's own buffer holds, so that a frame redraws only what
// changed: the panel's base (everything drawn before its rows of text) kept
// aside with a key of what it shows, and for each band (a row of texts, the
// rows a glyph box covers) a key of the texts drawn on it. A key holds every
// input of the drawing it stands for, so equal keys draw equal pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class MeaPanelBands {
 public:
  explicit MeaPanelBands(int bands) : bands_(size_t(bands)) {}

  // The key being built; Start clears it.
  std::u16string& Start() {
    key_.clear();
    return key_;
  }
  static void AddWord(std::u16string& key, uint64_t word);
  // A text up to its end, marked as Unicode or ASCII: the two draw with different fonts.
  static void AddText(std::u16string& key, const uint16_t* text);
  static void AddText(std::u16string& key, const char* text);

  // Nothing held: the next base and every band are drawn.
  void Forget() { base_.clear(); }
  // Whether the key built differs from the base's in the buffer: then it is
  // kept and every band forgotten, and the caller draws the base and saves it.
  bool NewBase();
  // Keeps rows [r0, r1) of the buffer (800 words a row) as the base.
  void SaveBase(const uint32_t* buffer, int r0, int r1);
  // Whether band `band` holds other texts than the key built: then the key
  // is kept, rows [r0, r1) of the buffer are the base's again, and the caller
  // draws the band's texts.
  bool Renew(int band, uint32_t* buffer, int r0, int r1);

 private:
  std::u16string key_;
  std::u16string baseKey_;
  std::vector<std::u16string> bands_;
  std::vector<uint32_t> base_;
  int baseTop_ = 0, baseBottom_ = 0;
};
