#include "decoder/container/service_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace {

// A job that wants a fixed number of services, ranked by a fixed need.
struct CountingJob {
  VexaServiceJob job{};
  uint32_t need = 0;
  int wanted = 0;
  std::vector<int>* order = nullptr;
  int name = 0;
  std::atomic<int> served{0};
  bool perTick = false;  // asks once per tick, as the library's jobs do
  uint32_t lastTick = 0;
};

uint32_t Need(VexaServiceJob* j, uint32_t tick) {
  auto* c = reinterpret_cast<CountingJob*>(j);
  if (c->perTick && c->lastTick == tick) return 0;
  return c->served.load() < c->wanted ? c->need : 0;
}
void Serve(VexaServiceJob* j, uint32_t tick) {
  auto* c = reinterpret_cast<CountingJob*>(j);
  c->lastTick = tick;
  c->served++;
  if (c->order) c->order->push_back(c->name);
}

TEST(ServiceThreads, RoundServesMostUrgentFirstUntilNoJobAsks) {
  VexaServiceThread* t = VexaServiceThreadCreate(60);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->period, 16u);
  EXPECT_EQ(t->state.load(), kVexaServiceCreated);
  std::vector<int> order;
  CountingJob a, b, c, never;
  a.need = 10, a.wanted = 1, a.name = 1, a.order = &order;
  b.need = 30, b.wanted = 2, b.name = 2, b.order = &order;
  c.need = 10, c.wanted = 1, c.name = 3, c.order = &order;
  never.need = 0, never.wanted = 5, never.name = 4, never.order = &order;
  ASSERT_TRUE(VexaServiceJobAdd(&a.job, t, Need, Serve));
  ASSERT_TRUE(VexaServiceJobAdd(&b.job, t, Need, Serve));
  ASSERT_TRUE(VexaServiceJobAdd(&never.job, t, Need, Serve));
  ASSERT_TRUE(VexaServiceJobAdd(&c.job, t, Need, Serve));
  EXPECT_EQ(t->jobCount.load(), 4u);
  EXPECT_EQ(VexaServiceRunRound(t), 4u);
  // b (30) twice, then the equal needs: a job goes before earlier ones with
  // an equal need, and the list is walked newest first (c, then a).
  EXPECT_EQ(order, (std::vector<int>{2, 2, 1, 3}));
  EXPECT_EQ(never.served.load(), 0);

  // A job whose mutex another thread holds is passed over for free ones.
  order.clear();
  a.wanted = 2, b.wanted = 3;
  b.job.mutex->Lock();
  std::atomic<uint32_t> served{0};
  std::thread other([&] { served = VexaServiceRunRound(t); });
  while (a.served.load() < 2) plat::SleepMs(1);
  plat::SleepMs(20);  // the round retries b every 1 ms meanwhile
  EXPECT_EQ(b.served.load(), 2);
  b.job.mutex->Unlock();
  other.join();
  EXPECT_EQ(served.load(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  uint32_t ended = VexaServiceDetachMovie(t, nullptr, &a.job, nullptr);
  EXPECT_EQ(ended, 0u);
  EXPECT_EQ(a.job.mutex, nullptr);
  VexaServiceDetachMovie(t, nullptr, &b.job, nullptr);
  VexaServiceDetachMovie(t, nullptr, &c.job, nullptr);
  // The last job off ends the thread.
  EXPECT_EQ(VexaServiceDetachMovie(t, nullptr, &never.job, nullptr), 1u);
}

TEST(ServiceThreads, NinthThreadCannotBeMade) {
  const int before = VexaServiceThreadsInUse();
  std::vector<VexaServiceThread*> made;
  // Threads until no more can be made: eight in all, every other one at 60
  // ticks a second (a period of 1000 / 60 = 16 ms), the rest at 13 (76 ms).
  for (int i = before; i < 9; ++i) {
    VexaServiceThread* t = VexaServiceThreadCreate(i % 2 ? 60 : -13);
    if (!t) break;
    made.push_back(t);
  }
  ASSERT_EQ(before + static_cast<int>(made.size()), 8);
  for (size_t k = 0; k < made.size(); ++k)
    EXPECT_EQ(made[k]->period, (before + k) % 2 ? 16u : 76u) << "thread " << before + k;
  EXPECT_EQ(VexaServiceThreadCreate(60), nullptr);
  // A thread with one job each, detached: each ends.
  std::vector<CountingJob> jobs(made.size());
  for (auto& j : jobs) j.perTick = true, j.need = 1, j.wanted = 1000000;
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_TRUE(VexaServiceJobAdd(&jobs[i].job, made[i], Need, Serve));
    if (i % 2) VexaServiceThreadStart(made[i]);  // started and never-started threads both stop
  }
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(VexaServiceDetachMovie(made[i], nullptr, &jobs[i].job, nullptr), 1u);
  EXPECT_EQ(VexaServiceThreadsInUse(), before);
}

TEST(ServiceThreads, RunningThreadsServeAndDetachInEitherOrder) {
  for (int order = 0; order < 2; ++order) {
    VexaServiceThread* read = VexaServiceThreadCreate(60);
    VexaServiceThread* sound = VexaServiceThreadCreate(-13);
    ASSERT_TRUE(read && sound);
    VexaServiceThreadStart(read);
    VexaServiceThreadStart(sound);
    CountingJob r1, s1, r2, s2;
    for (CountingJob* j : {&r1, &s1, &r2, &s2}) j->need = 5, j->wanted = 1000000, j->perTick = true;
    ASSERT_TRUE(VexaServiceJobAdd(&r1.job, read, Need, Serve));
    ASSERT_TRUE(VexaServiceJobAdd(&s1.job, sound, Need, Serve));
    ASSERT_TRUE(VexaServiceJobAdd(&r2.job, read, Need, Serve));
    ASSERT_TRUE(VexaServiceJobAdd(&s2.job, sound, Need, Serve));
    while (r1.served.load() == 0 || s2.served.load() == 0) plat::SleepMs(2);
    // Holding a job's mutex keeps the thread off it.
    VexaServiceJobLockPair(&r1.job, &s1.job);
    const int before = r1.served.load();
    plat::SleepMs(40);
    EXPECT_EQ(r1.served.load(), before);
    EXPECT_GT(r2.served.load(), 0);
    VexaServiceJobUnlock(&r1.job);
    VexaServiceJobUnlock(&s1.job);
    CountingJob* firstR = order ? &r2 : &r1;
    CountingJob* firstS = order ? &s2 : &s1;
    CountingJob* lastR = order ? &r1 : &r2;
    CountingJob* lastS = order ? &s1 : &s2;
    EXPECT_EQ(VexaServiceDetachMovie(read, sound, &firstR->job, &firstS->job), 0u);
    const int kept = lastR->served.load();
    while (lastR->served.load() == kept) plat::SleepMs(2);  // still served
    EXPECT_EQ(VexaServiceDetachMovie(read, sound, &lastR->job, &lastS->job), 3u);
    EXPECT_EQ(VexaServiceThreadsInUse(), 0);
  }
}

TEST(ServiceThreads, OneThreadEndsWhileTheOtherGoesOn) {
  VexaServiceThread* read = VexaServiceThreadCreate(60);
  VexaServiceThread* sound = VexaServiceThreadCreate(-13);
  ASSERT_TRUE(read && sound);
  VexaServiceThreadStart(read);
  VexaServiceThreadStart(sound);
  CountingJob r1, s1, s2;
  for (CountingJob* j : {&r1, &s1, &s2}) j->need = 5, j->wanted = 1000000, j->perTick = true;
  VexaServiceJobAdd(&r1.job, read, Need, Serve);
  VexaServiceJobAdd(&s1.job, sound, Need, Serve);
  VexaServiceJobAdd(&s2.job, sound, Need, Serve);
  EXPECT_EQ(VexaServiceDetachMovie(read, sound, &r1.job, &s1.job), 1u);
  const int kept = s2.served.load();
  while (s2.served.load() == kept) plat::SleepMs(2);
  EXPECT_EQ(sound->state.load(), kVexaServiceRunning);
  EXPECT_EQ(VexaServiceDetachMovie(nullptr, sound, nullptr, &s2.job), 2u);
  EXPECT_EQ(VexaServiceThreadsInUse(), 0);
}

}  // namespace
