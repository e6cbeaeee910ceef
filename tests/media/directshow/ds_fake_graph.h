// A media graph with a scripted source: its connected type, its samples, its
// durations and failures. Run starts a real streaming thread that hands the
// samples to the sink filter from the current position on, as the system's
// graph does; Stop and Pause end that thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/directshow/hr_checker.h"
#include "media/directshow/media_graph.h"
#include "platform/thread.h"

namespace vexa::ds::test {

struct GraphScript {
  int32_t buildError = 0;
  MediaType connected;
  struct Sample {
    int64_t start, stop;
    std::vector<uint8_t> bytes;
  };
  std::vector<Sample> samples;
  int typeChangeAt = -1;  // the sample before which the type changes
  MediaType changedType;
  bool mediaTime = true, frameFormat = true;
  int64_t duration = 0, frames = 0;
  bool hasAudio = false;
  std::optional<MediaType> mpeg;
  bool seekThrows = false;
  bool endAfterSeek = false;  // a seek leaves nothing to play
  bool stall = false;         // the source never delivers
  uint32_t waitLimitMs = 10000;

  // What the graph saw.
  std::vector<int64_t> positions;
  int runs = 0, stops = 0, pauses = 0, releases = 0;
};

// The script the next graph plays (the factory has no arguments).
extern GraphScript* gScript;
std::unique_ptr<MediaGraph> MakeFakeGraph();

// A video type: VIDEOINFOHEADER of the size and bits, with a palette.
MediaType VideoType(const Guid& subtype, int32_t width, int32_t height, uint32_t bits,
                    int64_t avgTimePerFrame, const std::vector<uint32_t>& palette = {});
MediaType SoundType(uint32_t channels, uint32_t rate, uint32_t bits);

// A sample that counts its references and frees itself.
class CountedSample final : public MediaSample {
 public:
  CountedSample(std::vector<uint8_t> bytes, int64_t start, int64_t stop)
      : bytes_(std::move(bytes)), start_(start), stop_(stop) {}
  void AddRef() override { refs_.fetch_add(1); }
  void Release() override {
    if (refs_.fetch_sub(1) == 1) delete this;
  }
  uint8_t* Data() override { return bytes_.data(); }
  uint32_t ActualLength() override { return uint32_t(bytes_.size()); }
  bool Times(int64_t* start, int64_t* stop) override {
    *start = start_;
    *stop = stop_;
    return true;
  }
  int References() const { return refs_.load(); }

 private:
  ~CountedSample() = default;
  std::vector<uint8_t> bytes_;
  int64_t start_, stop_;
  std::atomic<int> refs_{1};
};

}  // namespace vexa::ds::test
