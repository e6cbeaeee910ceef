// Test-side writer of Vexa containers: valid files with chosen contents, and
// deliberately malformed ones (patch any word after building).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vexatest {

struct ContainerTrack {
  uint32_t maxDecoded = 0;
  uint32_t flags = 0;  // VexaTrackFlags
  uint32_t id = 0;
};

struct ContainerFrame {
  bool key = true;
  std::vector<uint8_t> bytes;  // packets then plane data, a whole number of words
  bool noise = false;          // made by AddFrame: framed for the builder at each build
};

class ContainerBuilder {
 public:
  uint32_t magic = 0x69415856;  // "VXAi"
  uint32_t width = 32, height = 16;
  uint32_t rateNumerator = 30, rateDenominator = 1;
  uint32_t headerFlags = 0;
  uint32_t indexLength = 0;    // 0: as many as there are frames
  uint32_t gapAfterIndex = 0;  // bytes between the index and frame 0 (a multiple of 4)
  bool sizeUpToDate = true;    // false: the size word stays 0
  std::vector<ContainerTrack> tracks;
  // Noise frames take their framing words at each build (hence mutable).
  mutable std::vector<ContainerFrame> frames;

  // Adds a frame of the given size whose bytes follow from (seed, offset),
  // inside well-formed framing: empty packets, then the alpha and Y size
  // words, written for the tracks and flags the builder has at the build.
  ContainerFrame& AddFrame(uint32_t bytes, bool key = true, uint32_t seed = 0);
  std::vector<uint8_t> Build() const;
  void FrameNoise() const;

  // Offsets in the built file.
  static constexpr uint32_t kHeaderBytes = 44;
  uint32_t IndexOffset() const { return kHeaderBytes + 12 * static_cast<uint32_t>(tracks.size()); }
};

// Word helpers for building and patching.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t offset);
void AppendWord(std::vector<uint8_t>& bytes, uint32_t value);
// A sound packet: L, D and the data (padded to words); an empty packet is L = 0.
void AppendAudioPacket(std::vector<uint8_t>& frame, uint32_t decodedBytes,
                       const std::vector<uint8_t>& data);
void AppendEmptyPacket(std::vector<uint8_t>& frame);
// Plane data of the current layout: alpha (when given) and Y with size words,
// then the chroma planes. Each plane is padded to words.
void AppendPlaneData(std::vector<uint8_t>& frame, const std::vector<uint8_t>* alpha,
                     const std::vector<uint8_t>& y, const std::vector<uint8_t>& chroma1,
                     const std::vector<uint8_t>& chroma2);

}  // namespace vexatest
