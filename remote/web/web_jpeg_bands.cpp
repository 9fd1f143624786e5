#include "remote/web/web_jpeg_bands.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {
constexpr uint8_t kMarker = 0xFF, kSos = 0xDA, kEoi = 0xD9, kRst0 = 0xD0, kRstCount = 8;
constexpr size_t kFirstCapacity = 256 * 1024;  // grown when a picture needs more

bool IsRestart(uint8_t code) { return code >= kRst0 && code < kRst0 + kRstCount; }
}  // namespace

// The library's compressor, its error exit (a jump back to the caller, never
// exit()) and a destination that writes into a vector it grows.
struct JpegBands::Codec {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_destination_mgr dest{};
  std::jmp_buf jump;
  std::vector<uint8_t> out;
  size_t used = 0;
  bool made = false;

  static Codec& Of(j_common_ptr c) { return *static_cast<Codec*>(c->client_data); }
  static void ErrorExit(j_common_ptr c) { std::longjmp(Of(c).jump, 1); }
  static void OutputMessage(j_common_ptr) {}
  static void InitDestination(j_compress_ptr c) {
    Codec& k = Of(reinterpret_cast<j_common_ptr>(c));
    if (k.out.size() < kFirstCapacity) k.out.resize(kFirstCapacity);
    k.dest.next_output_byte = k.out.data();
    k.dest.free_in_buffer = k.out.size();
  }
  // The whole buffer is full: it doubles.
  static boolean EmptyOutputBuffer(j_compress_ptr c) {
    Codec& k = Of(reinterpret_cast<j_common_ptr>(c));
    const size_t full = k.out.size();
    k.out.resize(2 * full);
    k.dest.next_output_byte = k.out.data() + full;
    k.dest.free_in_buffer = k.out.size() - full;
    return TRUE;
  }
  static void TermDestination(j_compress_ptr c) {
    Codec& k = Of(reinterpret_cast<j_common_ptr>(c));
    k.used = k.out.size() - k.dest.free_in_buffer;
  }

  Codec() {
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = ErrorExit;
    errors.output_message = OutputMessage;
    cinfo.client_data = this;
    if (setjmp(jump)) return;
    jpeg_create_compress(&cinfo);
    dest.init_destination = InitDestination;
    dest.empty_output_buffer = EmptyOutputBuffer;
    dest.term_destination = TermDestination;
    cinfo.dest = &dest;
    cinfo.image_width = kWidth;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;  // 0x00RRGGBB words are the bytes B, G, R, 0
    jpeg_set_defaults(&cinfo);             // YCbCr, 4:2:0, standard Huffman tables
    jpeg_set_quality(&cinfo, kWebJpegQuality, TRUE);
    cinfo.dct_method = JDCT_IFAST;  // as libturbojpeg compresses by default
    cinfo.restart_in_rows = 1;  // a restart marker after every row of MCUs
    made = true;
  }
  ~Codec() {
    if (made) jpeg_destroy_compress(&cinfo);
  }

  // Encodes `rows` rows of `page` from row `first` into `out`; no object with
  // a destructor lives here, which the error exit jumps over.
  bool Run(const uint32_t* page, int first, int rows) {
    if (!made) return false;
    if (setjmp(jump)) {
      jpeg_abort_compress(&cinfo);
      return false;
    }
    cinfo.image_height = JDIMENSION(rows);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW lines[kBandRows];
    while (cinfo.next_scanline < cinfo.image_height) {
      const int at = first + int(cinfo.next_scanline);
      int n = 0;
      for (; n < kBandRows && at + n < first + rows; ++n)
        lines[n] = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(page + size_t(at + n) * kWidth));
      jpeg_write_scanlines(&cinfo, lines, JDIMENSION(n));
    }
    jpeg_finish_compress(&cinfo);
    return true;
  }
};

JpegBands::JpegBands() : codec_(new Codec) {}
JpegBands::~JpegBands() = default;

bool JpegBands::EncodeRun(const uint32_t* page, int b0, int b1) {
  Codec& c = *codec_;
  if (!c.Run(page, b0 * kBandRows, (b1 - b0) * kBandRows)) return false;
  const uint8_t* bytes = c.out.data();
  const size_t n = c.used;
  // The marker segments up to and with SOS; the entropy-coded data follows.
  size_t at = 2;
  for (;;) {
    if (at + 4 > n || bytes[at] != kMarker) return false;
    const uint8_t code = bytes[at + 1];
    at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    if (code == kSos) break;
  }
  if (at > n || n < at + 2 || bytes[n - 2] != kMarker || bytes[n - 1] != kEoi) return false;
  if (b0 == 0 && b1 == kBands) header_.assign(bytes, bytes + at);
  // Each band's bytes end at its restart marker (a 0xFF in the data is
  // followed by 0x00, so 0xFF then RSTn is a marker), the last at EOI.
  int band = b0;
  size_t start = at;
  for (size_t i = at; i + 1 < n; ++i) {
    if (bytes[i] != kMarker) continue;
    const bool end = IsRestart(bytes[i + 1]) || i + 2 == n;
    if (!end) continue;
    if (band >= b1) return false;
    bands_[band++].assign(bytes + start, bytes + i);
    start = i + 2;
    ++i;
  }
  return band == b1;
}

JpegPicture JpegBands::Encode(const uint32_t* page, const WebScreenRows& changed) {
  if (!page) return {};
  if (!whole_ || header_.empty()) {
    whole_ = EncodeRun(page, 0, kBands);
  } else {
    auto bandChanged = [&](int b) {
      for (int r = b * kBandRows; r < (b + 1) * kBandRows; ++r)
        if (changed.test(size_t(r))) return true;
      return false;
    };
    for (int b = 0; b < kBands && whole_;) {
      if (!bandChanged(b)) {
        ++b;
        continue;
      }
      int e = b + 1;
      while (e < kBands && bandChanged(e)) ++e;
      whole_ = EncodeRun(page, b, e);
      b = e;
    }
  }
  if (!whole_) return {};
  picture_.assign(header_.begin(), header_.end());
  for (int b = 0; b < kBands; ++b) {
    picture_.insert(picture_.end(), bands_[b].begin(), bands_[b].end());
    const uint8_t code = b + 1 < kBands ? uint8_t(kRst0 + b % kRstCount) : kEoi;
    picture_.push_back(kMarker);
    picture_.push_back(code);
  }
  return {picture_.data(), picture_.size()};
}
