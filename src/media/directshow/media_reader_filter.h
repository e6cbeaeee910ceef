// MediaReaderFilter: the renderer at the end of the reader's graph. It accepts
// only the registered types and, instead of presenting samples, hands them one
// at a time from the streaming thread to the reader's thread: two auto-reset
// events form a one-sample rendezvous. This is the portable core; the Windows
// binding wraps it in the filter and pin objects the graph talks to.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "media/directshow/media_sample.h"
#include "media/directshow/media_types.h"
#include "platform/sync.h"

namespace vexa::ds {

class MediaReaderFilter : public MediaReaderSink {
 public:
  MediaReaderFilter() = default;
  virtual ~MediaReaderFilter();
  MediaReaderFilter(const MediaReaderFilter&) = delete;
  MediaReaderFilter& operator=(const MediaReaderFilter&) = delete;

  // The reader's side (IMediaReaderSink).
  int32_t AddAcceptedType(const MediaType* type) override;
  int32_t GetConnectedType(MediaType* type) override;
  int32_t GetNextSample(uint8_t** data, uint32_t* length, uint32_t* typeChanged, int64_t* start,
                        int64_t* stop) override;
  int32_t GetSegment(int64_t* start, int64_t* stop) override;
  int32_t SetFlushing(uint32_t flag) override;
  virtual int32_t GetAcceptedType(int index, MediaType* type);

  // The graph's side.
  int32_t CheckMediaType(const MediaType& type);
  static bool TypeMatches(const MediaType& accepted, const MediaType& offered);
  int32_t SetMediaType(const MediaType& type);  // the pin's (new) connected type
  void BreakConnect();
  bool Connected();
  bool ConnectedType(MediaType* type);  // without clearing the change note
  void NewSegment(int64_t start, int64_t stop);
  // A sample arriving at the pin: while paused it waits for the run (or a
  // flush, or a stop), then it is rendered.
  int32_t Receive(MediaSample* sample);
  int32_t DoRenderSample(MediaSample* sample);  // on the streaming thread
  void EndOfStream();
  void Run();         // clears the end of stream; samples are taken
  void Pause();       // samples wait at the pin
  void Inactive();    // the pin goes inactive: frees a waiting streaming thread,
                      // and samples are dropped until the next Pause or Run
  void BeginFlush();  // the upstream flush around a seek
  void EndFlush();
  bool StreamingThreadWaiting() const { return streamingWaiting_.load() != 0; }

  // Bound of every wait (ms): the reader's wait for a sample and the flush's
  // wait for the streaming thread.
  void SetWaitLimit(uint32_t ms) { waitLimit_ = ms; }

  void ReleaseWaitingThread();
  void DropSample();

 private:
  bool Dropping() const;

  plat::RecursiveMutex interfaceLock_;  // guards accepted_, connected_, segment
  std::vector<MediaType> accepted_;
  MediaType connected_;
  bool isConnected_ = false;
  int64_t segmentStart_ = 0, segmentStop_ = 0;

  plat::RecursiveMutex sampleLock_;  // guards held_
  MediaSample* held_ = nullptr;      // one reference held
  uint32_t heldTypeChanged_ = 0;     // the type changed before the held sample
  plat::AutoEvent sampleReady_;      // set by the streaming thread: a sample or the end
  plat::AutoEvent sampleWanted_;     // set by the reader: it wants the next sample
  std::atomic<uint32_t> streamingWaiting_{0};
  std::atomic<uint32_t> typeChanged_{0};
  std::atomic<uint32_t> flushing_{0};
  std::atomic<uint32_t> endOfStream_{0};
  std::atomic<uint32_t> upstreamFlushing_{0};
  enum State : uint32_t { kStopped, kPaused, kRunning };
  std::atomic<uint32_t> state_{kStopped};
  std::atomic<uint32_t> waitLimit_{10000};
};

}  // namespace vexa::ds
