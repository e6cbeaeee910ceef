/*
 * Stands in for the system filter graph by playing back the GraphScript that gScript points at,
 * feeding its samples into a real MediaReaderFilter from a streaming thread. Run starts a fresh
 * thread; Pause, Stop, Release and the destructor end it through EndStreaming. Script counters and
 * recorded positions let tests check which calls were made.
 */
#include "ds_fake_graph.h"

#include <cstring>

namespace vexa::ds::test {

// MakeFakeGraph returns null while this is unset; each graph keeps a reference to the script, so
// the script must outlive it.
GraphScript* gScript = nullptr;

namespace {

class FakeGraph : public MediaGraph {
 public:
  explicit FakeGraph(GraphScript& s) : s_(s) { filter_.SetWaitLimit(s.waitLimitMs); }
  ~FakeGraph() override { EndStreaming(); }

  void Build(const char*, const Guid&, const std::vector<MediaType>& accepted) override {
    if (s_.buildError) throw HRChecker(s_.buildError);
    for (const MediaType& t : accepted) Check(filter_.AddAcceptedType(&t));
    // The scripted connected type must pass the same acceptance check as a real connection before
    // it becomes the filter's type.
    Check(filter_.CheckMediaType(s_.connected));
    filter_.SetMediaType(s_.connected);
  }
  MediaReaderSink& Sink() override { return filter_; }
  bool IsFormatSupported(TimeFormat f) override {
    return f == TimeFormat::kMediaTime ? s_.mediaTime : s_.frameFormat;
  }
  void SetTimeFormat(TimeFormat f) override { format_ = f; }
  int64_t Duration() override { return format_ == TimeFormat::kFrame ? s_.frames : s_.duration; }
  void Run() override {
    ++s_.runs;
    // EndStreaming leaves stop_ set, so it is cleared only after the old thread is joined and
    // before the new one starts.
    EndStreaming();
    filter_.Run();
    stop_.store(false);
    thread_ =
        plat::ThreadCreate([](void* g) { static_cast<FakeGraph*>(g)->Stream(); }, this, 0, false);
  }
  void Pause() override {
    ++s_.pauses;
    EndStreaming();
  }
  void Stop() override {
    ++s_.stops;
    EndStreaming();
  }
  void SetPosition(int64_t t) override {
    if (s_.seekThrows) throw HRChecker(kFail);
    s_.positions.push_back(t);
    position_ = t;
    seeked_ = true;
    // The filter adds t back onto each sample's time and Stream subtracts it. At position 300, a
    // sample starting at 400 is sent at 100 and read back at 400.
    filter_.NewSegment(t, s_.duration);
  }
  bool FindOutputPin(const Guid& major) override { return major == kMediaTypeAudio && s_.hasAudio; }
  bool FindMpegFormat(const Guid&, const Guid& format, MediaType* type) override {
    if (!s_.mpeg || !(s_.mpeg->formatType == format)) return false;
    *type = *s_.mpeg;
    return true;
  }
  void Release() override {
    ++s_.releases;
    EndStreaming();
  }

 private:
  void Stream() {
    if (s_.stall) {
      while (!stop_.load()) plat::SleepMs(5);
      return;
    }
    if (!(seeked_ && s_.endAfterSeek)) {
      int64_t segment = position_;
      for (size_t i = 0; i < s_.samples.size() && !stop_.load(); ++i) {
        const GraphScript::Sample& in = s_.samples[i];
        // A sample is skipped only when it ends at or before the seek position, so one spanning
        // the position is still delivered.
        if (in.stop <= position_) continue;
        // The new type is set before that sample is rendered, so the reader sees the change with
        // it.
        if (int(i) == s_.typeChangeAt) filter_.SetMediaType(s_.changedType);
        auto* sample = new CountedSample(in.bytes, in.start - segment, in.stop - segment);
        filter_.DoRenderSample(sample);
        sample->Release();
      }
    }
    // A stopped stream sends no end of stream, so stopping is not mistaken for the end of the
    // file.
    if (!stop_.load()) filter_.EndOfStream();
  }
  void EndStreaming() {
    if (!thread_) return;
    // stop_ is set before Inactive frees a thread blocked in the filter, so the freed thread
    // leaves its loop instead of rendering more.
    stop_.store(true);
    filter_.Inactive();
    plat::ThreadJoin(thread_, plat::kWaitForever);
    plat::ThreadClose(thread_);
    thread_ = nullptr;
  }

  GraphScript& s_;
  MediaReaderFilter filter_;
  TimeFormat format_ = TimeFormat::kMediaTime;
  int64_t position_ = 0;
  bool seeked_ = false;
  plat::Thread* thread_ = nullptr;
  std::atomic<bool> stop_{false};
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

}  // namespace

std::unique_ptr<MediaGraph> MakeFakeGraph() {
  return gScript ? std::make_unique<FakeGraph>(*gScript) : nullptr;
}

MediaType VideoType(const Guid& subtype, int32_t width, int32_t height, uint32_t bits,
                    int64_t avgTimePerFrame, const std::vector<uint32_t>& palette) {
  MediaType t;
  t.major = kMediaTypeVideo;
  t.subtype = subtype;
  t.formatType = kFormatVideoInfo;
  t.format.assign(kVideoInfoPalette + palette.size() * 4, 0);
  std::memcpy(t.format.data() + kVideoInfoAvgTimePerFrame, &avgTimePerFrame, 8);
  size_t bmi = kVideoInfoBitmapHeader;
  Put32(t.format, bmi, 40);
  Put32(t.format, bmi + kBitmapWidth, uint32_t(width));
  Put32(t.format, bmi + kBitmapHeight, uint32_t(height));
  uint16_t b = uint16_t(bits);
  std::memcpy(t.format.data() + bmi + kBitmapBitCount, &b, 2);
  uint32_t rows = height < 0 ? uint32_t(-height) : uint32_t(height);
  // Rows are padded to 4 bytes, and a negative height counts as its absolute value. Width 2 at 8
  // bits gives 4 bytes a row, so height 2 gives 8 in all.
  Put32(t.format, bmi + kBitmapSizeImage, ((bits * uint32_t(width) / 8 + 3) & ~3u) * rows);
  Put32(t.format, bmi + kBitmapClrUsed, uint32_t(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i)
    Put32(t.format, kVideoInfoPalette + i * 4, palette[i]);
  return t;
}

MediaType SoundType(uint32_t channels, uint32_t rate, uint32_t bits) {
  MediaType t;
  t.major = kMediaTypeAudio;
  t.subtype = kSubtypePCM;
  t.formatType = kFormatWaveFormatEx;
  t.fixedSizeSamples = 1;
  t.sampleSize = 1;
  t.format.assign(18, 0);
  uint16_t c = uint16_t(channels), b = uint16_t(bits), tag = 1,
           align = uint16_t(channels * bits / 8);
  std::memcpy(t.format.data(), &tag, 2);
  std::memcpy(t.format.data() + kWaveChannels, &c, 2);
  Put32(t.format, kWaveRate, rate);
  // The byte rate is rate × align: 2 channels of 16 bits at 44100 give align 4 and 176400.
  Put32(t.format, 8, rate * align);
  std::memcpy(t.format.data() + 12, &align, 2);
  std::memcpy(t.format.data() + kWaveBits, &b, 2);
  return t;
}

}  // namespace vexa::ds::test
