// A test-side Flic writer for hand-built fixtures: any header values, frames
// made of any sub-chunks (well-formed or not).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vexatest {

class FlicBuilder {
 public:
  using Bytes = std::vector<uint8_t>;
  // magic 0xAF11 (FLI) or 0xAF12 (FLC).
  FlicBuilder(uint16_t magic, uint16_t width, uint16_t height, uint32_t speed);
  FlicBuilder& Depth(uint16_t bits);
  FlicBuilder& Creator(int32_t creator);
  // A frame of sub-chunks, each given as (type, data).
  FlicBuilder& Frame(const std::vector<std::pair<uint16_t, Bytes>>& chunks);
  // A frame whose bytes after the 16-byte header are given raw, with the
  // given sub-chunk count and size field.
  FlicBuilder& RawFrame(uint32_t sizeField, uint16_t chunks, const Bytes& body);
  Bytes Build() const;  // frame count = frames added
  bool Write(const std::string& name) const;

  static void Put16(Bytes& b, uint32_t v);
  static void Put32(Bytes& b, uint32_t v);

 private:
  Bytes header_;
  std::vector<Bytes> frames_;
};

}  // namespace vexatest
