// Frames that paint only what changed since the page last showed show, pixel
// for pixel, what a frame drawn whole shows: after each change users make
// (the signal, the trigger line, the menu, a message, cursors, zoom,
// persistence, stop and run, the second channel), the screen on the LCD is
// compared whole with the same frame drawn whole (the static page copied
// over the page, the raster painted whole, the page copied whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "analysis/fft/fft_process.h"
#include "core/menu/draw_hooks.h"
#include "core/messages/msg.h"
#include "core/state/sys_run_info.h"
#include "platform/clock.h"
#include "platform/devices/framebuffer.h"
#include "platform/sim/fpga/sim_fpga.h"
#include "remote/scpi/scpi.h"
#include "remote/scpi/scpi_client.h"
#include "tests/bench/bench.h"
#include "ui/screen/qel_draw.h"

namespace {
constexpr uint8_t kMenuKey = 54, kF1 = 49, kTriggerLevelUp = 83, kMathKey = 66;
// A pixel of the top bar no running frame draws on (the wave area below may
// be restored whole in some layouts).
constexpr int kQuietRow = 16, kQuietColumn = 400;
constexpr uint32_t kPoked = 0xABCDEF;

struct ScreenFrames : ::testing::Test {
  Bench b;
  void SetUp() override {
    ASSERT_EQ(StartOnDemand(b), 0);
    plat::HoldVirtualClock(true);  // time moves only as the test moves it
    SetWaveTestSettings();
    SysRunInfo.sourceOn = 1;
    ASSERT_EQ(0, StartScpiThread());
    // The menu stays until a key or a test hides it: a time-out would fall
    // wherever the waits for the settings put the clock.
    Set("SYSTem:MNUDisplay INFinite");
    Sine(0, 1000, 1.0);
    b.Pass();
  }
  void TearDown() override {
    QelDraw.SetFullFrames(false);
    plat::HoldVirtualClock(false);
  }
  // A setting through the SCPI worker, complete (its waits run on the
  // clock the test moves) before the test goes on.
  void Set(const std::string& line) {
    ScpiQuery(line + "\n", kScpiSourceTransport, 0);
    ASSERT_TRUE(WaitUntil([&] {
      if (ScpiQuery("*OPC?\n") == "1\r\n") return true;
      b.AdvanceMs(10);
      b.Pass();
      return false;
    }));
  }
  void Sine(int ch, double hz, double volts) {
    plat::TestSignal s = b.Fpga().Signal(ch);
    s.shape = plat::SignalShape::kSine;
    s.frequencyHz = hz;
    s.amplitudeV = volts;
    b.Fpga().SetSignal(ch, s);
  }
  // Frames on both pages, each after a fresh acquisition (and the spectrum
  // asked for served, as the FFT worker would).
  void Frames(int n = 3) {
    for (int i = 0; i < n; ++i) {
      b.Fpga().AcquireNow();
      b.AdvanceMs(100);
      b.Pass();
      if (FftServeRequest(FftPara)) b.Pass();
    }
  }
  // A pixel poked into the LCD where the page does not change stays there
  // through two frames unless they copy its row again.
  bool PokedPixelStays(const std::function<void()>& between) {
    uint32_t* lcd = plat::FrameBufferMap();
    if (!lcd) return false;
    lcd[kQuietRow * Draw::kWidth + kQuietColumn] = kPoked;
    between();
    Frames(2);
    uint32_t& poked = lcd[kQuietRow * Draw::kWidth + kQuietColumn];
    const bool stayed = poked == kPoked;
    poked = QelDraw.ReadPage(DRAW_SHOWN)[kQuietRow * Draw::kWidth + kQuietColumn];  // the LCD as shown again
    return stayed;
  }
  // The frame on the LCD against the same frame drawn whole, with nothing
  // acquired or timed out in between.
  void ExpectWhole(const std::string& state) {
    QelDraw.SetWaveAreaRefresh();
    QelDraw.MainDisplay();
    const std::vector<uint32_t> painted = b.Screen();
    QelDraw.SetFullFrames(true);
    QelDraw.SetWaveAreaRefresh();
    QelDraw.MainDisplay();
    QelDraw.SetFullFrames(false);
    const std::vector<uint32_t> whole = b.Screen();
    ASSERT_EQ(painted.size(), whole.size());
    int differ = 0, first = -1;
    for (size_t i = 0; i < whole.size(); ++i)
      if (painted[i] != whole[i]) {
        if (first < 0) first = int(i);
        ++differ;
      }
    EXPECT_EQ(differ, 0) << state << ": first at row " << first / Draw::kWidth << ", column "
                         << first % Draw::kWidth;
  }
  // Frames in the state, then the check; again after the signal changed.
  void Check(const std::string& state) {
    Frames();
    ExpectWhole(state);
    Sine(0, 1500, 0.6);
    Frames(2);
    ExpectWhole(state + ", signal changed");
    Sine(0, 1000, 1.0);
    Frames(2);
    ExpectWhole(state + ", signal back");
  }
};

TEST_F(ScreenFrames, EveryStateShowsWhatAWholeFrameShows) {
  Check("running");
  b.Key(kMenuKey);
  Check("menu hidden");
  b.Key(kMenuKey);
  Check("menu shown");
  // The title tab along the menu: another menu's, another language's.
  b.Key(kMathKey);
  Check("another menu");
  Set("SYSTem:LANGuage SIMPlifiedchinese");
  Check("another language");
  b.Key(kMenuKey);
  Check("another language, menu hidden");
  b.Key(kMenuKey);
  Set("SYSTem:LANGuage ENGLish");
  Check("language back");
  Set("SYSTem:MNUDisplay 5S");
  b.Key(kMenuKey);
  b.Key(kMenuKey);
  b.AdvanceMs(6000);
  Frames(1);
  ASSERT_EQ(SysRunStatus.IsMenuStatus(), 0);
  ExpectWhole("menu timed out");
  Set("SYSTem:MNUDisplay INFinite");
  b.Key(kMenuKey);
  Check("menu shown again");
  b.Key(kF1);
  Check("pop-up list open");
  b.AdvanceMs(7000);
  Check("pop-up list closed");

  b.Key(kTriggerLevelUp);
  b.Key(kTriggerLevelUp);
  Check("trigger level line");
  b.AdvanceMs(4000);
  Check("trigger level line gone");

  QelMsg.SetMessage(3);
  Check("message");
  b.AdvanceMs(6000);
  Check("message gone");

  Set("CURSor:TYPE TIME");
  Check("time cursors");
  Set("CURSor:CURA 250");
  Set("CURSor:CURB 420");
  Check("time cursors moved");
  Set("CURSor:TYPE AMPlitude");
  Set("CURSor:CURA 90");
  Check("amplitude cursors");
  Set("CURSor:TYPE CLOSe");
  Check("cursors off");

  // The all-parameters panel over the traces: its values change with the signal.
  Set("MEASure:ALL ON");
  Check("all parameters");
  Set("MEASure:ALL OFF");
  Check("all parameters off");

  Set("TIMebase:MODE WINDow");
  Check("zoom");
  Set("TIMebase:WINDow:SCALe 0.0001");
  Check("zoom rescaled");
  // The window's marks on the main strip move: the first frame after and later ones.
  Set("TIMebase:WINDow:OFFSet 0.0006");
  ExpectWhole("zoom window moved, its first frame");
  Check("zoom window moved");
  Set("TIMebase:WINDow:OFFSet -0.0009");
  ExpectWhole("zoom window moved back, its first frame");
  Check("zoom window moved back");
  Set("TIMebase:MODE MAIN");
  Check("zoom off");

  Set(":DISPlay:GRAD:TIME 500MS");
  Check("persistence");
  Set(":DISPlay:GRAD:TIME MIN");
  Check("persistence off");

  Set("STOP");
  Frames();
  ExpectWhole("stopped");
  Set("TIMebase:OFFSet 0.0005");
  Frames();
  ExpectWhole("stopped, moved");
  Set("RUN");
  Check("running again");

  Sine(1, 700, 0.8);
  Set("CHANnel2:DISPlay ON");
  Check("both channels");
  Set("DISPlay:TYPE XY12");
  Check("X-Y");
  Set("CURSor:TYPE TIME");
  Check("X-Y, cursors");
  Set("CURSor:TYPE CLOSe");
  Set(":DISPlay:GRAD:TIME 500MS");
  Check("X-Y, persistence");
  Set(":DISPlay:GRAD:TIME MIN");
  Set("DISPlay:TYPE YT");
  Check("X-Y off, both channels");
  Set("TIMebase:INDPendent ON");
  Set("TIMebase:SPLit:SCReen ON");
  Check("split time bases");
  Set("TIMebase:INDPendent OFF");
  b.Key(kMenuKey);
  Check("both channels, menu hidden");
}

// The math trace, drawn by the processor over the raster, is restored and
// copied to the LCD pixel by pixel: with the menu over it, as dots, with
// cursors, zoom, persistence, stopped and with the second channel.
TEST_F(ScreenFrames, TheMathTraceShowsWhatAWholeFrameShows) {
  Set("FUNCtion:MATH:MODE MATH");
  for (int i = 0; i < 3 && ScpiQuery("KEY:MATH:LED?\n") != "1\r\n"; ++i) {
    b.Key(kMathKey);
    Frames(1);
  }
  ASSERT_EQ(ScpiQuery("KEY:MATH:LED?\n"), "1\r\n");
  Check("math");
  b.Key(kMenuKey);
  Check("math, menu toggled");
  b.Key(kMenuKey);
  Check("math, menu toggled back");
  // The page being composed (an older trace: the signal changed) copied to
  // the LCD between frames: the next frame, in which both pages draw the
  // same trace, still puts the LCD right where the copy reached.
  Sine(0, 1800, 0.7);
  bool copied = false;
  for (int i = 0; i < 4 && !copied; ++i) {
    Frames(1);
    const uint32_t* composed = QelDraw.ReadPage(DRAW_CURRENT);
    const uint32_t* shown = QelDraw.ReadPage(DRAW_SHOWN);
    copied = !std::equal(composed, composed + Draw::kWidth * Draw::kHeight, shown);
  }
  ASSERT_TRUE(copied) << "the two pages never showed two traces";
  QelDraw.UpdateAreaLcd(0, 0, Draw::kWidth, Draw::kHeight);
  Frames(1);
  const std::vector<uint32_t> lcd = b.Screen();
  const uint32_t* shown = QelDraw.ReadPage(DRAW_SHOWN);
  EXPECT_TRUE(std::equal(lcd.begin(), lcd.end(), shown)) << "the LCD kept pixels of the page copied to it";
  ExpectWhole("math, the page being composed copied to the LCD");
  Set("DISPlay:FORMat DOTS");
  Check("math as dots");
  Set("DISPlay:FORMat VECTors");
  Set("CURSor:TYPE TIME");
  Check("math, time cursors");
  Set("CURSor:TYPE CLOSe");
  Set("TIMebase:MODE WINDow");
  Check("math, zoom");
  Set("TIMebase:MODE MAIN");
  Set(":DISPlay:GRAD:TIME 500MS");
  Check("math, persistence");
  Set(":DISPlay:GRAD:TIME MIN");
  Set("STOP");
  Frames();
  ExpectWhole("math, stopped");
  Set("RUN");
  Sine(1, 700, 0.8);
  Set("CHANnel2:DISPlay ON");
  Check("math, both channels");
}

// The graticule is dotted again only where a frame wrote over it: another
// brightness or graticule (which redraw nothing else) still reach every dot
// of both pages, in each layout.
TEST_F(ScreenFrames, AnotherGridReachesEveryDot) {
  _SysRunInfo* info = SysRunStatus.GetSysRunInfoBaseAddr();
  for (const char* mode : {"MAIN", "WINDow"}) {
    Set(std::string("TIMebase:MODE ") + mode);
    Set("DISPlay:GRID:BRIGhtness 90");
    Check(std::string(mode) + ", grid brighter");
    for (int graticule : {1, 2, 3, 0}) {
      info->graticule = graticule;  // as the menu item sets it, with no redraw asked
      const std::string state = std::string(mode) + ", graticule " + std::to_string(graticule);
      ExpectWhole(state + ", first frame");
      Check(state);
    }
    Set("DISPlay:GRID:BRIGhtness 50");
    Check(std::string(mode) + ", grid back");
  }
}

}  // namespace

namespace {
// The spectrum's red on the shown page (the map, the marks): the FFT view drew.
int SpectrumPixels(const std::vector<uint32_t>& screen) {
  int n = 0;
  for (uint32_t px : screen) {
    const int r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, bl = px & 0xFF;
    n += r >= 64 && g == bl && g <= r / 4;
  }
  return n;
}
}  // namespace

// Pictures of the screen taken between frames, and the overlays the modules
// copy onto the page through its pointer (measurements, cursors, the math
// keypad, the spectrum, its marks and waterfall), leave the next frames
// copying only what they drew, and the screen is what a whole frame shows.
TEST_F(ScreenFrames, PicturesAndOverlaysRedrawOnlyWhatTheyTouch) {
  Frames();
  std::vector<uint32_t> picture(qel_draw::kPixels);
  QelDraw.CopyShownPage(picture.data());
  EXPECT_EQ(picture, b.Screen());  // the page on the LCD, whole
  EXPECT_TRUE(PokedPixelStays([&] {
    QelDraw.CopyShownPage(picture.data());
    ASSERT_TRUE(Draw().copyShownPage(picture.data()));
  }));

  Set("MEASure:ALL ON");
  Check("all measurements");
  EXPECT_TRUE(PokedPixelStays([] {}));
  SysRunStatus.SetTransparent(1);
  Check("all measurements, blended");
  Set("MEASure:ALL OFF");
  Check("measurements off");
  Set("CURSor:TYPE TIME");
  Check("cursors, blended");
  EXPECT_TRUE(PokedPixelStays([] {}));
  SysRunStatus.SetTransparent(0);
  Check("cursors");
  Set("CURSor:TYPE CLOSe");
  Check("cursors off");

  Set("DISPlay:TYPE XY12");
  Set("CURSor:TYPE TIME");
  Check("X-Y with cursors");
  Set("CURSor:TYPE CLOSe");
  Set("DISPlay:TYPE YT");
  Check("X-Y off");

  b.Key(kMathKey);
  Set("FUNCtion:MATH:MODE MATH");
  Check("math under the raster");
  Set("CHANnel2:DISPlay ON");
  Check("math under the raster, both channels");
  Set("CHANnel2:DISPlay OFF");
  Set("FUNCtion:MATH:MODE ADVance");
  Check("math keypad");
  Set("FUNCtion:MATH:MODE FFT");
  Set("FUNC:SOUR1 CHAN1");
  Set("FUNC:FFT:POIN 8K");
  Check("spectrum");
  EXPECT_GT(SpectrumPixels(b.Screen()), 100);
  EXPECT_TRUE(PokedPixelStays([] {}));
  Set("FUNC:FFT:MARK:TYPE AUTO");
  Check("spectrum with marks");
  for (const std::string view : {"SPLIt", "INDPendent", "WATerfall1", "WATerfall2"}) {
    Set("FUNC:FFT:DISP " + view);
    Check("spectrum " + view);
  }
  Set("FUNC:FFT:DISP FULL");
  Set("FUNC:FFT:MARK:TYPE OFF");
  Check("spectrum without marks");
  Set("FUNCtion:MATH:MODE MATH");
  b.Key(kMathKey);
  Check("math off");
}

// Pictures another thread takes while frames are composed (as the web
// picture server does) are each a whole frame the LCD showed, never two
// frames mixed.
TEST_F(ScreenFrames, PicturesTakenBesideTheFramesAreWholeFrames) {
  std::set<std::vector<uint32_t>> shown{b.Screen()};
  std::vector<std::vector<uint32_t>> taken;
  std::atomic<bool> done{false};
  std::thread pictures([&] {
    std::vector<uint32_t> picture(qel_draw::kPixels);
    while (!done) {
      ASSERT_TRUE(Draw().copyShownPage(picture.data()));
      if (taken.size() < 40 && (taken.empty() || taken.back() != picture)) taken.push_back(picture);
    }
  });
  for (int i = 0; i < 12; ++i) {
    Sine(0, 1000 + 250 * i, 0.4 + 0.1 * i);  // every frame another picture
    Frames(1);
    shown.insert(b.Screen());
  }
  done = true;
  pictures.join();
  ASSERT_FALSE(taken.empty());
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(shown.count(taken[i]), 1u) << "picture " << i;
}
