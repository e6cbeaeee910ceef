// The frame driver: picks destination and reference among the picture
// buffers, finds each plane's data and decodes alpha, Y and the two chroma
// planes.
#include "decoder/video/frame.h"

#include <cstring>

#include "common/features.h"
#include "decoder/video/bit_reader.h"
#include "decoder/video/plane.h"

namespace {

constexpr uint32_t kFlagGrey = 0x20000;
constexpr uint32_t kFlagAlpha = 0x100000;

bool Usable(const VexaPlane& p) {
  return p.present && p.samples != nullptr;
}

// A plane the frame cannot decode shows the previous picture.
void KeepPrevious(const VexaPlane& dst, const VexaPlane& ref, uint32_t rows) {
  if (Usable(dst) && Usable(ref) && dst.samples != ref.samples && dst.pitch == ref.pitch)
    std::memcpy(dst.samples, ref.samples, static_cast<size_t>(dst.pitch) * rows);
}

}  // namespace

uint32_t VexaDecodeVideoFrame(VexaFramePlanes* planes, uint8_t* map, uint32_t mapPitch,
                              const uint8_t* dataStart, const uint8_t* dataEnd,
                              uint8_t* const bundleBuffers[kVexaBundleCount], uint32_t movieFlags,
                              uint32_t headerFlags, bool* stopped) {
  bool unused = false;
  bool& stop = stopped ? *stopped : unused;
  stop = false;
  if (!planes || !dataStart || dataEnd < dataStart) return 0;
  // The other buffer becomes current when it exists; the old current is the reference.
  const uint32_t previous = planes->current & 1;
  const uint32_t other = previous ^ 1;
  planes->current = planes->bufferCount > 1 && Usable(planes->buffers[other].planes[kVexaPlaneY])
                        ? other
                        : previous;
  VexaPictureBuffer& dst = planes->buffers[planes->current];
  const VexaPictureBuffer& ref = planes->buffers[previous];
  VexaEnabledFeatures();  // the feature word is known before any plane chooses its code

  // Positions are offsets into the frame's data, checked against [0, limit).
  const uint64_t size64 = static_cast<uint64_t>(dataEnd - dataStart);
  const uint32_t size = size64 > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(size64);
  VexaBitReader words;
  VexaBitReaderInit(words, dataStart, size,
                    0);  // only for its word reads, which give 0 past the data
  const uint64_t limit = static_cast<uint64_t>(size) + 4;
  auto inside = [&](uint64_t pos) { return pos < limit; };

  const uint32_t yw = planes->yWidth, yh = planes->yHeight;
  const uint32_t cw = planes->chromaWidth, ch = planes->chromaHeight;
  uint32_t count = 0;
  uint64_t pos = 0;
  uint32_t unchanged = 0;

  if (headerFlags & kFlagAlpha) {
    const VexaPlane& a = dst.planes[kVexaPlaneAlpha];
    const VexaPlane& ar = ref.planes[kVexaPlaneAlpha];
    if ((movieFlags & kFlagAlpha) && Usable(a) && Usable(ar)) {
      if (inside(4))
        stop |=
            VexaDecodePlane(a.samples, yw, ar.samples, yh, a.pitch, dataStart, size, 4, map,
                            mapPitch, 1, bundleBuffers, movieFlags, &unchanged) == kVexaPlaneNoEnd;
      else
        KeepPrevious(a, ar, yh);
    }
    pos = static_cast<uint64_t>(VexaBitWordAt(words, 0));
  }
  const bool old = (movieFlags & kVexaMovieOldLayout) != 0;
  const uint64_t ySizeAt = pos;
  if (!old) pos += 4;

  const VexaPlane& y = dst.planes[kVexaPlaneY];
  const VexaPlane& yr = ref.planes[kVexaPlaneY];
  const bool grey = (movieFlags & kFlagGrey) != 0;
  if (!inside(pos) || !Usable(y) || !Usable(yr)) {
    KeepPrevious(y, yr, yh);
    for (uint32_t slot = kVexaPlaneChroma1; !grey && slot <= kVexaPlaneChroma2; ++slot)
      KeepPrevious(dst.planes[slot], ref.planes[slot], ch);
    return 0;
  }
  const uint32_t yEnd = VexaDecodePlane(y.samples, yw, yr.samples, yh, y.pitch, dataStart, size,
                                        static_cast<uint32_t>(pos), map, mapPitch, 1, bundleBuffers,
                                        movieFlags, &unchanged);
  stop |= yEnd == kVexaPlaneNoEnd;
  count = unchanged / 4;
  if (grey) return count;
  pos =
      old ? yEnd
          : ySizeAt + (inside(ySizeAt) ? VexaBitWordAt(words, static_cast<uint32_t>(ySizeAt)) : 0);

  // A plane without a size word starts where the one before it ended; after a
  // plane that stopped early (kVexaPlaneNoEnd, outside every frame) the rest
  // keep the previous picture.
  for (uint32_t slot = kVexaPlaneChroma1; slot <= kVexaPlaneChroma2; ++slot) {
    const VexaPlane& c = dst.planes[slot];
    const VexaPlane& cr = ref.planes[slot];
    if (!inside(pos) || !Usable(c) || !Usable(cr)) {
      for (; slot <= kVexaPlaneChroma2; ++slot)
        KeepPrevious(dst.planes[slot], ref.planes[slot], ch);
      break;
    }
    pos = VexaDecodePlane(c.samples, cw, cr.samples, ch, c.pitch, dataStart, size,
                          static_cast<uint32_t>(pos), map, mapPitch, 2, bundleBuffers, movieFlags,
                          &unchanged);
    stop |= pos == kVexaPlaneNoEnd;
    count = unchanged;
  }
  // The decoder uses no MMX code, so there is no MMX state to leave here.
  return count;
}
