/*
 * Builds the accepted type lists handed to the sink and reads fixed-width fields out of a format
 * block. Each list entry sets only the major type, subtype and format type, plus the fixed sample
 * size for PCM, and leaves the format block empty. The field readers copy bytes and yield 0
 * whenever the field would run past the block's end.
 */
#include "media/directshow/media_types.h"

namespace vexa::ds {

std::vector<MediaType> AcceptedVideoTypes() {
  std::vector<MediaType> types;
  for (const Guid& sub : {kSubtypeRGB1, kSubtypeRGB4, kSubtypeRGB8, kSubtypeRGB565, kSubtypeRGB555,
                          kSubtypeRGB24, kSubtypeRGB32, kSubtypeARGB32}) {
    MediaType t;
    t.major = kMediaTypeVideo;
    t.subtype = sub;
    t.formatType = kFormatVideoInfo;
    types.push_back(t);
  }
  return types;
}

std::vector<MediaType> AcceptedSoundTypes() {
  MediaType t;
  t.major = kMediaTypeAudio;
  t.subtype = kSubtypePCM;
  t.formatType = kFormatWaveFormatEx;
  t.fixedSizeSamples = 1;
  t.sampleSize = 1;
  return {t};
}

uint32_t FormatU32(const std::vector<uint8_t>& block, size_t offset) {
  uint32_t v = 0;
  // The whole field must fit: for a 50-byte block, offset 48 gives 0 rather than a partial read.
  if (offset + 4 <= block.size()) std::memcpy(&v, block.data() + offset, 4);
  return v;
}

uint16_t FormatU16(const std::vector<uint8_t>& block, size_t offset) {
  uint16_t v = 0;
  if (offset + 2 <= block.size()) std::memcpy(&v, block.data() + offset, 2);
  return v;
}

int64_t FormatS64(const std::vector<uint8_t>& block, size_t offset) {
  int64_t v = 0;
  if (offset + 8 <= block.size()) std::memcpy(&v, block.data() + offset, 8);
  return v;
}

}  // namespace vexa::ds
