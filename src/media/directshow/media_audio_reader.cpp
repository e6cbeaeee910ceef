// MediaAudioReader: the graph's PCM stream, byte by byte, silence past its end.
#include <algorithm>
#include <cstring>

#include "media/directshow/ds_rules.h"
#include "media/directshow/hr_checker.h"
#include "media/directshow/media_reader.h"

namespace vexa::ds {

void MediaAudioReader::ReadConnectedFormat() {
  MediaType type;
  RequireConnectedType(&type);
  // The format block must be a WAVEFORMATEX long enough for the channel, rate and bit fields read
  // next.
  if (!(type.formatType == kFormatWaveFormatEx) || type.format.size() < kWaveFormatBytes)
    throw HRChecker(kInvalidMediaType);
  uint32_t c = FormatU16(type.format, kWaveChannels);
  uint32_t r = FormatU32(type.format, kWaveRate);
  uint32_t b = FormatU16(type.format, kWaveBits);
  if (c == 0 || r == 0 || (b != 8 && b != 16)) throw HRChecker(kInvalidMediaType);
  channels = c;
  rate = r;
  bits = b;
}

void MediaAudioReader::Open(const char* fileName) {
  BuildGraph(fileName, kMediaTypeAudio, AcceptedSoundTypes());
  ReadConnectedFormat();
  durationCopy = duration_;
  uint64_t total =
      duration_ > 0 ? MulDiv(uint64_t(channels) * bits * rate, uint64_t(duration_), 80000000) : 0;
  totalBytes = remainingBytes = uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
  ended = 0;
  RunGraph();
}

uint32_t MediaAudioReader::Read(uint8_t* buffer, uint32_t bytes) {
  // Clamping to remainingBytes keeps the total delivered, silence included, at totalBytes.
  bytes = std::min(bytes, remainingBytes);
  uint32_t done = 0;
  while (!ended && done < bytes) {
    if (heldLeft == 0) {
      Sample s;
      if (!NextSample(&s)) {
        ended = 1;
        heldData = nullptr;
        break;
      }
      // A new type is re-read before its data is copied, so bits and the silence value follow it;
      // an unacceptable type throws.
      if (s.typeChanged) ReadConnectedFormat();
      heldData = s.data;
      heldLeft = s.length;
      continue;
    }
    uint32_t n = std::min(heldLeft, bytes - done);
    std::memcpy(buffer + done, heldData, n);
    heldData += n;
    heldLeft -= n;
    done += n;
  }
  // Past the end: silence (128 for 8-bit samples).
  std::memset(buffer + done, bits == 8 ? 0x80 : 0, bytes - done);
  // Silence bytes count against remainingBytes too.
  remainingBytes -= bytes;
  return bytes;
}

void MediaAudioReader::Reset() {
  // Rewind flushes the sink and restarts from position 0, so the pointer into the old sample is
  // dropped with it.
  Rewind();
  heldData = nullptr;
  heldLeft = 0;
  remainingBytes = totalBytes;
  ended = 0;
}

}  // namespace vexa::ds
