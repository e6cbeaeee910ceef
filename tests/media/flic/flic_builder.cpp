/*
 * Builds a Flic file image in memory for tests, little-endian throughout. The constructor fills a
 * 128-byte header. Frame and RawFrame append frames, each with a 16-byte header, and may be called
 * in any number. Build joins the header and frames and stamps the frame count and total size, and
 * Write saves the result.
 */
#include "flic_builder.h"

#include "temp_dir.h"

namespace vexatest {

void FlicBuilder::Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void FlicBuilder::Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

namespace {
void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}
}  // namespace

// Depth defaults to 8, and offset 80 holds 128, where the first frame starts. Offsets 0 and 6 stay
// zero until Build fills them.
FlicBuilder::FlicBuilder(uint16_t magic, uint16_t width, uint16_t height, uint32_t speed)
    : header_(128, 0) {
  Set16(header_, 4, magic);
  Set16(header_, 8, width);
  Set16(header_, 10, height);
  Set16(header_, 12, 8);
  Set32(header_, 16, speed);
  Set32(header_, 80, 128);
}

FlicBuilder& FlicBuilder::Depth(uint16_t bits) {
  Set16(header_, 12, bits);
  return *this;
}

FlicBuilder& FlicBuilder::Creator(int32_t creator) {
  Set32(header_, 26, static_cast<uint32_t>(creator));
  return *this;
}

FlicBuilder& FlicBuilder::Frame(const std::vector<std::pair<uint16_t, Bytes>>& chunks) {
  Bytes body;
  for (const auto& [type, data] : chunks) {
    // A sub-chunk's size counts its own 6-byte header, so 10 data bytes give 16.
    Put32(body, static_cast<uint32_t>(6 + data.size()));
    Put16(body, type);
    body.insert(body.end(), data.begin(), data.end());
  }
  // One chunk of 10 data bytes gives a frame size of 16 + 16 = 32.
  return RawFrame(static_cast<uint32_t>(16 + body.size()), static_cast<uint16_t>(chunks.size()),
                  body);
}

FlicBuilder& FlicBuilder::RawFrame(uint32_t sizeField, uint16_t chunks, const Bytes& body) {
  Bytes f;
  Put32(f, sizeField);
  Put16(f, 0xF1FA);
  Put16(f, chunks);
  // Zero-pads the 8 bytes written so far up to the 16-byte frame header.
  f.resize(16, 0);
  f.insert(f.end(), body.begin(), body.end());
  frames_.push_back(std::move(f));
  return *this;
}

FlicBuilder::Bytes FlicBuilder::Build() const {
  Bytes out = header_;
  Set16(out, 6, static_cast<uint32_t>(frames_.size()));
  for (const Bytes& f : frames_) out.insert(out.end(), f.begin(), f.end());
  // Written last, so the total size covers every appended frame.
  Set32(out, 0, static_cast<uint32_t>(out.size()));
  return out;
}

bool FlicBuilder::Write(const std::string& name) const {
  const Bytes b = Build();
  return WriteFileBytes(name, b.data(), b.size());
}

}  // namespace vexatest
