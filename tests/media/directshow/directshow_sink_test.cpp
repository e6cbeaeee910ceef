// The sink's one-sample rendezvous with a real streaming thread: hand-over in
// order, end of stream, flushing a waiting thread, type changes, time limits.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ds_fake_graph.h"
#include "media/directshow/media_reader_filter.h"
#include "platform/thread.h"

namespace {

using namespace vexa::ds;
using test::CountedSample;

struct Streamer {
  explicit Streamer(MediaReaderFilter* f) : filter(f) {}
  MediaReaderFilter* filter;
  std::vector<CountedSample*> samples;
  bool endAfter = true;
  std::atomic<int> rendered{0};
  plat::Thread* thread = nullptr;

  void Start() {
    thread = plat::ThreadCreate(
        [](void* p) {
          auto* s = static_cast<Streamer*>(p);
          for (CountedSample* sample : s->samples) {
            s->filter->DoRenderSample(sample);
            s->rendered.fetch_add(1);
          }
          if (s->endAfter) s->filter->EndOfStream();
        },
        this, 0, false);
  }
  void Join() {
    ASSERT_TRUE(plat::ThreadJoin(thread, 20000));
    plat::ThreadClose(thread);
    thread = nullptr;
  }
};

CountedSample* MakeSample(uint8_t value, int64_t start) {
  return new CountedSample(std::vector<uint8_t>(16, value), start, start + 10);
}

struct Taken {
  uint8_t* data;
  uint32_t length, changed;
  int64_t start, stop;
};
Taken Next(MediaReaderFilter& f) {
  Taken t{};
  EXPECT_EQ(f.GetNextSample(&t.data, &t.length, &t.changed, &t.start, &t.stop), kOk);
  return t;
}

TEST(DirectShowSink, HandsSamplesOverOneAtATimeThenEnds) {
  MediaReaderFilter filter;
  filter.Run();
  filter.NewSegment(1000, 0);
  Streamer s{&filter};
  for (int i = 0; i < 3; ++i) s.samples.push_back(MakeSample(uint8_t(10 + i), i * 100));
  s.Start();
  for (int i = 0; i < 3; ++i) {
    Taken t = Next(filter);
    ASSERT_NE(t.data, nullptr);
    EXPECT_EQ(t.data[0], 10 + i);
    EXPECT_EQ(t.length, 16u);
    EXPECT_EQ(t.start, 1000 + i * 100);  // stream time plus the segment start
    EXPECT_EQ(t.stop, 1010 + i * 100);
    // The streaming thread hands over the next only when asked.
    plat::SleepMs(20);
    EXPECT_EQ(s.rendered.load(), i + 1);
  }
  // The end: no sample, and every later request answers at once.
  for (int i = 0; i < 3; ++i) {
    Taken t = Next(filter);
    EXPECT_EQ(t.data, nullptr);
    EXPECT_EQ(t.length, 0u);
    EXPECT_EQ(t.start, 0);
  }
  s.Join();
  // Every sample was released (only the test's own reference is left).
  for (CountedSample* x : s.samples) {
    EXPECT_EQ(x->References(), 1);
    x->Release();
  }
  uint8_t* d;
  uint32_t l, c;
  int64_t a, b;
  EXPECT_EQ(filter.GetNextSample(nullptr, &l, &c, &a, &b), kPointerError);
  EXPECT_EQ(filter.GetNextSample(&d, &l, &c, &a, nullptr), kPointerError);
}

TEST(DirectShowSink, RunClearsTheEndOfStream) {
  MediaReaderFilter filter;
  filter.Run();
  filter.EndOfStream();
  EXPECT_EQ(Next(filter).data, nullptr);
  filter.Run();
  Streamer s{&filter};
  s.samples.push_back(MakeSample(7, 0));
  s.Start();
  Taken t = Next(filter);
  ASSERT_NE(t.data, nullptr);
  EXPECT_EQ(t.data[0], 7);
  EXPECT_EQ(Next(filter).data, nullptr);
  s.Join();
  s.samples[0]->Release();
}

TEST(DirectShowSink, FlushingFreesAWaitingStreamingThread) {
  MediaReaderFilter filter;
  filter.Run();
  Streamer s{&filter};
  s.samples.push_back(MakeSample(1, 0));
  s.samples.push_back(MakeSample(2, 100));
  s.endAfter = false;
  s.Start();
  while (!filter.StreamingThreadWaiting()) plat::SleepMs(1);
  EXPECT_EQ(filter.SetFlushing(1), kOk);
  // The waiting thread handed its sample over and it was released again.
  EXPECT_EQ(s.samples[0]->References(), 1);
  EXPECT_FALSE(filter.StreamingThreadWaiting());
  // While flushing, samples are dropped at once.
  s.Join();
  EXPECT_EQ(s.rendered.load(), 2);
  EXPECT_EQ(s.samples[1]->References(), 1);
  filter.SetFlushing(0);
  for (CountedSample* x : s.samples) x->Release();
}

TEST(DirectShowSink, StopFreesAWaitingStreamingThread) {
  MediaReaderFilter filter;
  filter.Run();
  Streamer s{&filter};
  s.samples.push_back(MakeSample(1, 0));
  s.samples.push_back(MakeSample(2, 100));
  s.endAfter = false;
  s.Start();
  while (!filter.StreamingThreadWaiting()) plat::SleepMs(1);
  filter.Inactive();
  s.Join();  // the second sample is dropped: the pin is inactive
  EXPECT_EQ(s.samples[0]->References(), 1);
  EXPECT_EQ(s.samples[1]->References(), 1);
  for (CountedSample* x : s.samples) x->Release();
}

TEST(DirectShowSink, TypeChangeIsReportedOnce) {
  MediaReaderFilter filter;
  filter.Run();
  MediaType first = test::VideoType(kSubtypeRGB24, 4, 4, 24, 0);
  filter.SetMediaType(first);
  MediaType seen;
  EXPECT_EQ(filter.GetConnectedType(&seen), kOk);  // clears the change note
  EXPECT_EQ(seen.format, first.format);
  Streamer s{&filter};
  s.samples.push_back(MakeSample(1, 0));
  s.samples.push_back(MakeSample(2, 100));
  s.samples.push_back(MakeSample(3, 200));
  s.Start();
  EXPECT_EQ(Next(filter).changed, 0u);
  filter.SetMediaType(test::VideoType(kSubtypeRGB24, 8, 2, 24, 0));
  EXPECT_EQ(Next(filter).changed, 1u);
  EXPECT_EQ(Next(filter).changed, 0u);
  EXPECT_EQ(Next(filter).data, nullptr);
  s.Join();
  for (CountedSample* x : s.samples) x->Release();
}

TEST(DirectShowSink, AWaitForASampleHasAnEnd) {
  MediaReaderFilter filter;
  filter.Run();
  filter.SetWaitLimit(50);
  Taken t = Next(filter);  // nobody streams
  EXPECT_EQ(t.data, nullptr);
  EXPECT_EQ(t.changed, 0u);
}

}  // namespace
