// MediaReader: the graph handling both readers share; MediaVideoReader and
// MediaAudioReader pull frames and sound through it on the caller's thread.
#pragma once
#include <cstdint>
#include <memory>

#include "media/directshow/media_graph.h"

namespace vexa::ds {

class MediaReader {
 public:
  void BuildGraph(const char* fileName, const Guid& majorType,
                  const std::vector<MediaType>& accepted);
  void RunGraph();
  void StopGraph();
  void RequireConnectedType(MediaType* type);
  void SeekTo(int64_t time);
  void Rewind();
  bool FindOutputPin(const Guid& majorType);
  bool FindMpegFormat(const Guid& majorType, const Guid& formatType, MediaType* type);

  // The next sample from the sink: false at the end of the stream.
  struct Sample {
    uint8_t* data;
    uint32_t length;
    uint32_t typeChanged;
  };
  bool NextSample(Sample* sample);

 protected:
  std::unique_ptr<MediaGraph> graph_;
  MediaReaderSink* sink_ = nullptr;
  uint32_t seekable_ = 0;
  int64_t duration_ = 0;                      // 100 ns units
  int64_t sampleStart_ = 0, sampleStop_ = 0;  // stream times plus the segment start
};

class MediaVideoReader : public MediaReader {
 public:
  ~MediaVideoReader();
  void Open(const char* fileName);
  // Brings the frame copy to the frame at time t (100 ns); 1 when at least
  // one new sample was taken.
  uint32_t FetchFrame(int64_t t);
  void ReadConnectedFormat();
  void ReadFrameRate();

  uint32_t typeChangedNote = 0;
  uint32_t bytesTaken = 0;
  uint32_t width = 0, height = 0, pitch = 0, bits = 0, alpha = 0;  // published
  uint8_t palette[256 * 4] = {};
  uint8_t* frameCopy = nullptr;
  uint32_t connectedWidth = 0, connectedHeight = 0, connectedPitch = 0, connectedBits = 0,
           connectedAlpha = 0;
  uint8_t connectedPalette[256 * 4] = {};
  uint8_t* heldData = nullptr;
  uint32_t heldLength = 0;
  bool connectedTopDown = false;
  int64_t durationCopy = 0;
  int64_t lastWantedTime = 0;
  uint32_t frameCount = 0;
  uint32_t rateNumerator = 0, rateDenominator = 0;
  uint64_t fileSize = 0;
  uint32_t hasAudio = 0;
  uint32_t frameCapacity = 0;

 private:
  bool TakeSample();
  void CopyHeldSample();
  void DropFrameCopy();
};

class MediaAudioReader : public MediaReader {
 public:
  void Open(const char* fileName);
  uint32_t Read(uint8_t* buffer, uint32_t bytes);
  void Reset();
  void ReadConnectedFormat();

  uint32_t rate = 0, bits = 0, channels = 0;
  uint32_t totalBytes = 0, remainingBytes = 0;
  int64_t durationCopy = 0;
  uint32_t heldLeft = 0;
  uint32_t ended = 0;
  uint8_t* heldData = nullptr;
};

}  // namespace vexa::ds
