/*
 * Drives QELTimerRead from fake clocks installed with VexaTimerSetSource: a 1 MHz counter and a
 * millisecond tick. SetUp installs the fakes, after which the first read is 0, and TearDown
 * restores the system source. The tests cover following the counter, correcting drift against the
 * tick, never stepping back, and the multimedia-time fallback.
 */
#include "common/timer.h"

#include <gtest/gtest.h>

namespace {

// A fake pair of clocks: a 1 MHz counter and a tick count, set by the test.
uint64_t g_counter, g_frequency;
uint32_t g_tick, g_mmtime;
uint64_t Frequency() {
  return g_frequency;
}
uint64_t Counter() {
  return g_counter;
}
uint32_t Tick() {
  return g_tick;
}
uint32_t MmTime() {
  return g_mmtime;
}
const VexaTimerSource kFake = {Frequency, Counter, Tick, MmTime};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_frequency = 1000000;
    g_counter = 123456789;
    g_tick = 5000;
    g_mmtime = 777;
    VexaTimerSetSource(&kFake);
  }
  void TearDown() override { VexaTimerSetSource(nullptr); }
  void Advance(uint32_t counterMs, uint32_t tickMs) {
    // At 1 MHz, each millisecond is 1000 counter steps, while the tick advances by milliseconds
    // directly.
    g_counter += uint64_t{counterMs} * 1000;
    g_tick += tickMs;
  }
};

TEST_F(TimerTest, FirstCallIsZeroThenMillisecondsOfTheCounter) {
  EXPECT_EQ(QELTimerRead(), 0u);
  Advance(50, 50);
  EXPECT_EQ(QELTimerRead(), 50u);
  g_counter += 999;  // 0.999 ms more: still 50
  EXPECT_EQ(QELTimerRead(), 50u);
}

TEST_F(TimerTest, DriftAboveTwoHundredIsCorrectedBelowIsLeft) {
  EXPECT_EQ(QELTimerRead(), 0u);
  Advance(1300, 1000);  // counter 300 ms fast
  // The counter moved 1300 ms and the tick 1000 ms, a gap of 300 that exceeds 200, so the read
  // follows the tick: 1000.
  EXPECT_EQ(QELTimerRead(), 1000u);
  Advance(100, 100);  // the correction stays
  EXPECT_EQ(QELTimerRead(), 1100u);
  Advance(250, 100);  // 150 ms fast: left alone
  // Here the counter is 150 ms ahead, within 200, so the counter's 1100 + 250 = 1350 stands.
  EXPECT_EQ(QELTimerRead(), 1350u);
}

TEST_F(TimerTest, NeverGoesBackwards) {
  EXPECT_EQ(QELTimerRead(), 0u);
  Advance(100, 100);
  EXPECT_EQ(QELTimerRead(), 100u);
  g_counter -= 50000;  // counter steps back 50 ms
  // The counter now reads 50 below the last result, but the read holds at 100.
  EXPECT_EQ(QELTimerRead(), 100u);
}

TEST_F(TimerTest, WithoutACounterIsTheMultimediaTime) {
  // A zero frequency means no counter. The source is installed again so the change is seen, and
  // reads return the multimedia time as it is, not relative to the first read.
  g_frequency = 0;
  VexaTimerSetSource(&kFake);
  EXPECT_EQ(QELTimerRead(), 777u);
  g_mmtime = 900;
  EXPECT_EQ(QELTimerRead(), 900u);
}

TEST(SystemTimer, AdvancesWithRealTime) {
  VexaTimerSetSource(nullptr);
  uint32_t a = QELTimerRead();
  uint32_t b = QELTimerRead();
  EXPECT_GE(b, a);
}

}  // namespace
