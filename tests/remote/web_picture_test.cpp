// The picture server's view of the screen: a copy of the shown page kept up
// to date a row at a time, and its JPEG made a band at a time. Checked frame
// by frame, through keys that change the screen a little or all over,
// against a whole copy of the shown page and against the pixels libjpeg-turbo
// decodes from its own JPEG of the whole page.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include "core/state/ids.h"
#include "remote/web/web_control.h"
#include "remote/web/web_jpeg_bands.h"
#include "tests/bench/bench.h"
#include "ui/screen/qel_draw.h"

namespace {
using Page = std::vector<uint32_t>;

// The RGB pixels of a JPEG, decoded by the library.
std::vector<uint8_t> Decode(const JpegPicture& jpeg) {
  std::vector<uint8_t> rgb(size_t(JpegBands::kWidth) * JpegBands::kHeight * 3);
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = 0, space = 0;
  const bool ok =
      h && tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &ht, &sub, &space) == 0 &&
      w == JpegBands::kWidth && ht == JpegBands::kHeight && sub == TJSAMP_420 &&
      tjDecompress2(h, jpeg.data(), jpeg.size(), rgb.data(), w, 0, ht, TJPF_RGB, 0) == 0;
  if (h) tjDestroy(h);
  if (!ok) rgb.clear();
  return rgb;
}

// Restart markers in the entropy-coded data (after the SOS segment).
int Restarts(const JpegPicture& jpeg) {
  int n = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg.data()[i] == 0xFF && jpeg.data()[i + 1] >= 0xD0 && jpeg.data()[i + 1] <= 0xD7) ++n;
  return n;
}

struct WebPicture : ::testing::Test {
  Bench bench;
  Page kept = Page(qel_draw::kPixels), whole = Page(qel_draw::kPixels);
  uint64_t serial = 0;
  WebScreenRows changed;
  JpegBands bands;
  int bandsEncoded = 0;  // bands the pictures encoded again

  void SetUp() override { ASSERT_EQ(0, bench.Start()); }

  // Brings the kept copy up to date and checks it, then its picture.
  void Check(const char* step) {
    SCOPED_TRACE(step);
    const uint64_t before = serial;
    QelDraw.CopyShownChanges(kept.data(), &serial, &changed);
    QelDraw.CopyShownPage(whole.data());
    ASSERT_EQ(0, std::memcmp(kept.data(), whole.data(), qel_draw::kPageBytes)) << "the kept copy is stale";
    if (before != 0 && serial == before) {
      EXPECT_TRUE(changed.none());
    }
    for (int b = 0; b < JpegBands::kBands; ++b)
      for (int r = b * JpegBands::kBandRows; r < (b + 1) * JpegBands::kBandRows; ++r)
        if (changed.test(size_t(r))) {
          ++bandsEncoded;
          break;
        }
    const JpegPicture made = bands.Encode(kept.data(), changed);
    ASSERT_GT(made.size(), 0u);
    const std::vector<uint8_t> bytes(made.data(), made.data() + made.size());
    EXPECT_EQ(JpegBands::kBands - 1, Restarts(made));
    // The same bytes as a fresh picture of the whole page.
    JpegBands fresh;
    WebScreenRows all;
    all.set();
    const JpegPicture once = fresh.Encode(whole.data(), all);
    ASSERT_EQ(bytes, std::vector<uint8_t>(once.data(), once.data() + once.size()));
    // The pixels of the library's whole-page picture, without restarts.
    const std::vector<uint8_t> got = Decode(made);
    ASSERT_FALSE(got.empty()) << "the picture does not decode";
    EXPECT_EQ(Decode(bmp_to_jpeg(whole.data())), got);
  }
};

TEST_F(WebPicture, KeptCopyAndBandsFollowTheScreenFrameByFrame) {
  Check("start");
  for (int i = 0; i < 4; ++i) {
    bench.Pass();
    Check("running");
  }
  const struct {
    uint8_t key;
    const char* step;
  } keys[] = {{kKeyMeasure, "measure menu"}, {kKeyCursor, "cursor menu"},  {kKeyF2, "cursor type"},
              {kKeyMenuOnOff, "menu hidden"}, {kKeyMenuOnOff, "menu shown"}, {kKeyRunStop, "stopped"},
              {kKeyCh2, "CH2"},               {kKeyTimeBaseLeft, "time base"}, {kKeyRunStop, "running"},
              {kKeyDisplay, "display menu"}};
  for (const auto& k : keys) {
    bench.Key(k.key);
    Check(k.step);
    bench.Pass();
    Check(k.step);
  }
  // Stopped, with virtual time going on.
  bench.Key(kKeyRunStop);
  for (int i = 0; i < 3; ++i) {
    bench.AdvanceMs(100);
    bench.Pass();
    Check("stopped");
  }
  EXPECT_GT(bandsEncoded, 0);
}

// A picture made after a failure or on a fresh encoder is made whole; a band
// left out of `changed` keeps its old bytes (which is why the screen side
// must name every changed row).
TEST_F(WebPicture, ABandLeftOutKeepsItsOldPicture) {
  Page a(qel_draw::kPixels, 0x00204080u), b = a;
  for (int c = 0; c < JpegBands::kWidth; ++c) b[size_t(100) * JpegBands::kWidth + size_t(c)] = 0x00FFFFFFu;
  WebScreenRows none, row100;
  row100.set(100);
  const JpegPicture first = bands.Encode(a.data(), none);  // the first picture is whole
  const std::vector<uint8_t> ofA(first.data(), first.data() + first.size());
  const JpegPicture stale = bands.Encode(b.data(), none);
  EXPECT_EQ(ofA, std::vector<uint8_t>(stale.data(), stale.data() + stale.size()));
  const std::vector<uint8_t> want = Decode(bmp_to_jpeg(b.data()));
  EXPECT_EQ(want, Decode(bands.Encode(b.data(), row100)));
}
}  // namespace
