// Media types as the media graph describes them, in a form the portable
// reader can hold: identifiers laid out as the platform's GUIDs, the format
// block as owned bytes, and the result codes the reader and sink use.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace vexa::ds {

struct Guid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
  bool operator==(const Guid& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(sizeof(Guid) == 16);

constexpr Guid kGuidNull{};
constexpr Guid kMediaTypeVideo{
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr Guid kMediaTypeAudio{
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr Guid RgbSubtype(uint32_t last) {
  return {0xe436eb00 | last, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
}
constexpr Guid kSubtypeRGB1 = RgbSubtype(0x78), kSubtypeRGB4 = RgbSubtype(0x79),
               kSubtypeRGB8 = RgbSubtype(0x7a), kSubtypeRGB565 = RgbSubtype(0x7b),
               kSubtypeRGB555 = RgbSubtype(0x7c), kSubtypeRGB24 = RgbSubtype(0x7d),
               kSubtypeRGB32 = RgbSubtype(0x7e);
constexpr Guid kSubtypeARGB32{
    0x773c9ac0, 0x3274, 0x11d0, {0xb7, 0x24, 0x00, 0xaa, 0x00, 0x6c, 0x1a, 0x01}};
constexpr Guid kSubtypePCM{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr Guid kFormatVideoInfo{
    0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr Guid kFormatWaveFormatEx{
    0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr Guid kFormatMPEGVideo{
    0x05589f82, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr Guid kFormatMPEG2Video{
    0xe06d80e3, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};

struct MediaType {
  Guid major{}, subtype{};
  uint32_t fixedSizeSamples = 0, temporalCompression = 0, sampleSize = 0;
  Guid formatType{};
  std::vector<uint8_t> format;  // the format block
};

// Result codes (the platform's HRESULT values).
constexpr int32_t kOk = 0;
constexpr int32_t kFalse = 1;
constexpr int32_t kNoMoreItems = 0x00040103;
constexpr int32_t kPointerError = int32_t(0x80004003);
constexpr int32_t kFail = int32_t(0x80004005);
constexpr int32_t kNotImplemented = int32_t(0x80004001);
constexpr int32_t kOutOfMemory = int32_t(0x8007000E);
constexpr int32_t kInvalidArgument = int32_t(0x80070057);
constexpr int32_t kInvalidMediaType = int32_t(0x80040200);
constexpr int32_t kNotConnected = int32_t(0x80040209);
constexpr int32_t kTypeNotAccepted = int32_t(0x8004022A);
constexpr int32_t kTimeout = int32_t(0x8004022E);

// The types the sink accepts: the eight RGB video types, in order, and PCM.
std::vector<MediaType> AcceptedVideoTypes();
std::vector<MediaType> AcceptedSoundTypes();

// Little-endian fields of a format block; 0 past its end.
uint32_t FormatU32(const std::vector<uint8_t>& block, size_t offset);
uint16_t FormatU16(const std::vector<uint8_t>& block, size_t offset);
int64_t FormatS64(const std::vector<uint8_t>& block, size_t offset);

// Offsets in the platform's format records.
constexpr size_t kVideoInfoAvgTimePerFrame = 40;  // VIDEOINFOHEADER
constexpr size_t kVideoInfoBitmapHeader = 48;
constexpr size_t kVideoInfoPalette = 88;
constexpr size_t kBitmapWidth = 4, kBitmapHeight = 8, kBitmapBitCount = 14, kBitmapSizeImage = 20,
                 kBitmapClrUsed = 32;
constexpr size_t kMpeg1SequenceLength = 92, kMpeg1Sequence = 96;    // MPEG1VIDEOINFO
constexpr size_t kMpeg2SequenceLength = 116, kMpeg2Sequence = 132;  // MPEG2VIDEOINFO
constexpr size_t kWaveChannels = 2, kWaveRate = 4, kWaveBits = 14, kWaveFormatBytes = 16;

}  // namespace vexa::ds
