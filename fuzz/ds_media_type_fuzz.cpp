// The first byte picks the subtype, the next two the format block's length,
// then the format block; the rest is the sample. The video reader reads the
// type and copies the frame (of a picture within the fuzz limits: the
// reader's own bound allows 512 MiB), the sound reader reads the type and the
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/directshow/hr_checker.h"
#include "media/directshow/media_reader.h"
#include "movie_fuzz_limits.h"

namespace {

using namespace vexa::ds;

class OneSampleSink final : public MediaReaderSink {
 public:
  MediaType type;
  std::vector<uint8_t> sample;
  bool given = false;
  int32_t AddAcceptedType(const MediaType*) override { return kOk; }
  int32_t GetConnectedType(MediaType* t) override {
    *t = type;
    return kOk;
  }
  int32_t GetNextSample(uint8_t** data, uint32_t* length, uint32_t* changed, int64_t* start,
                        int64_t* stop) override {
    *data = given ? nullptr : sample.data();
    *length = given ? 0 : uint32_t(sample.size());
    *changed = given ? 0 : 1;
    *start = *stop = 0;
    given = true;
    return kOk;
  }
  int32_t GetSegment(int64_t* a, int64_t* b) override {
    *a = *b = 0;
    return kOk;
  }
  int32_t SetFlushing(uint32_t) override { return kOk; }
};

template <typename Reader>
struct On : Reader {
  explicit On(MediaReaderSink* sink) { this->sink_ = sink; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const Guid kSubtypes[] = {kSubtypeRGB1,   kSubtypeRGB4,  kSubtypeRGB8,  kSubtypeRGB565,
                                   kSubtypeRGB555, kSubtypeRGB24, kSubtypeRGB32, kSubtypeARGB32};
  OneSampleSink sink;
  sink.type.subtype = kSubtypes[data[0] & 7];
  size_t formatBytes = std::min<size_t>(data[1] | size_t(data[2]) << 8, size - 3);
  sink.type.format.assign(data + 3, data + 3 + formatBytes);
  sink.sample.assign(data + 3 + formatBytes, data + size);
  sink.sample.push_back(0);  // never an empty vector's null pointer

  sink.type.formatType = kFormatVideoInfo;
  sink.type.major = kMediaTypeVideo;
  {
    On<MediaVideoReader> video(&sink);
    try {
      video.ReadConnectedFormat();
      if (PictureWithinFuzzLimits(video.connectedWidth, video.connectedHeight)) {
        video.FetchFrame(0);
        video.FetchFrame(int64_t(data[0]) << 20);
      }
    } catch (const HRChecker&) {
    }
  }
  sink.given = false;
  sink.type.formatType = kFormatWaveFormatEx;
  sink.type.major = kMediaTypeAudio;
  {
    On<MediaAudioReader> sound(&sink);
    try {
      sound.ReadConnectedFormat();
      sound.remainingBytes = 4096;
      uint8_t out[4096];
      sound.Read(out, sizeof out);
    } catch (const HRChecker&) {
    }
  }
  return 0;
}
