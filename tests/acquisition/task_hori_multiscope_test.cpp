// The multi-scope switch from the panel beside remote commands: the FPGA
// reload re-synchronises the ADCs and checks their phases, which takes the
// board more than a second; a command arriving meanwhile runs during that
// wait, not after it, and finds the user's settings in force.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "core/state/ids.h"
#include "core/state/sys_run_info.h"
#include "platform/sim/fpga/sim_fpga.h"
#include "remote/scpi/scpi_client.h"
#include "tests/bench/bench.h"

namespace {
constexpr uint16_t kPllResetWord = 30, kRasterModeWord = 126, kRasterMode = 10, kHoldOffWord = 226;
constexpr uint16_t kHoldOff1us = 250;  // 4 ns counts

using Log = std::vector<std::pair<uint16_t, uint16_t>>;

// The position of the n-th (from 1) write of `value` to `word` at or after `from`; -1 when none.
long Nth(const Log& log, uint16_t word, uint16_t value, int n, long from = 0) {
  for (long i = from; i < long(log.size()); ++i)
    if (log[size_t(i)] == std::make_pair(word, value) && --n == 0) return i;
  return -1;
}

TEST(MultiScopePanel, ACommandRunsWhileTheSwitchChecksTheAdcPhases) {
  Bench bench;
  ASSERT_EQ(bench.Start(), 0);
  bench.StopThreads();  // only the SCPI worker runs beside the pass
  ASSERT_EQ(0, StartScpiThread());
  bench.Key(kKeyHori);
  ASSERT_FALSE(SysRunStatus.IsIndependTimeBase());
  plat::SimFpga& fpga = bench.Fpga();
  fpga.ClearLog();

  bench.PanelByte(kKeyF3);  // MultiScope on
  std::atomic<bool> ended{false};
  // Another thread than the clock's driver: the board's waits are real.
  std::thread pass([&] {
    ScopeMainPass();
    ended = true;
  });
  // The reload's re-synchronisation resets the PLL, then the phase check
  // programs the ADCs again: a command sent then.
  ASSERT_TRUE(WaitUntil([&] { return ended || Nth(fpga.Log(), kPllResetWord, 1, 2) >= 0; }));
  ASSERT_FALSE(ended) << "no phase check";
  ScpiQuery("TIM:HOLD 1us\n", kScpiSourceTransport, 0);
  pass.join();
  ASSERT_FALSE(ScpiQuery("*IDN?\n").empty());  // the worker ran the command before it

  const Log log = fpga.Log();
  const long programmed = Nth(log, kPllResetWord, 1, 2);
  const long checked = Nth(log, kRasterModeWord, kRasterMode, 1, programmed);
  const long held = Nth(log, kHoldOffWord, kHoldOff1us, 1, programmed);
  ASSERT_GE(programmed, 0);
  ASSERT_GE(checked, 0);
  ASSERT_GE(held, 0);
  EXPECT_LT(held, checked) << "the command waited for the phase check";
  EXPECT_TRUE(SysRunStatus.IsIndependTimeBase());
  EXPECT_EQ(ScpiQuery("TIM:HOLD?\n"), "1.000000e-06\r\n");
  EXPECT_EQ(ScpiQuery("TIM:INDP?\n"), "1\r\n");
}
}  // namespace
