// The screen's JPEG made a band at a time. A restart marker closes every band
// of 16 rows (one row of 4:2:0 MCUs), so a band's entropy-coded bytes depend
// on its own pixels alone: a band the screen did not change keeps the bytes
// made of it before, and only the changed bands are encoded again. The
// picture is byte for byte the one the library makes of the whole page with
// a restart marker every band, and decodes to the pixels of bmp_to_jpeg's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "remote/web/web_control.h"

class JpegBands {
 public:
  static constexpr int kWidth = 800, kHeight = 480, kBandRows = 16, kBands = kHeight / kBandRows;

  JpegBands();
  ~JpegBands();
  JpegBands(const JpegBands&) = delete;
  JpegBands& operator=(const JpegBands&) = delete;

  // The picture of `page` (kWidth x kHeight words 0x00RRGGBB), which differs
  // from the page of the last picture only in the rows set in `changed`
  // (every row is encoded for the first picture, or after a failure). The
  // bytes stay valid until the next call; empty on failure.
  JpegPicture Encode(const uint32_t* page, const WebScreenRows& changed);

 private:
  struct Codec;
  // Encodes bands [b0, b1) as one image and keeps each band's bytes (and
  // the headers, from an image of the whole page).
  bool EncodeRun(const uint32_t* page, int b0, int b1);

  std::unique_ptr<Codec> codec_;
  std::vector<uint8_t> header_;  // SOI up to the end of the SOS segment
  std::vector<uint8_t> bands_[kBands];
  bool whole_ = false;  // every band's bytes are those of the last page
  std::vector<uint8_t> picture_;
};
