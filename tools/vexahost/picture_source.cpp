// The host's picture sources: Y4M (4:2:0), raw BGRA and folders of BMP files.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host.h"

namespace vexahost {

namespace {

uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

bool ReadAll(std::FILE* f, void* data, size_t bytes) {
  return std::fread(data, 1, bytes, f) == bytes;
}

// planes holds one frame's Y, U and V, sized once by OpenPictureSource and reused for every frame.
class Y4mSource : public PictureSource {
 public:
  std::FILE* file = nullptr;
  std::vector<uint8_t> planes;
  uint32_t read = 0;  // pictures read so far
  ~Y4mSource() override {
    if (file) std::fclose(file);
  }
  // Reads the frame header line (at most 255 characters kept, the rest dropped), checks only its
  // FRAME prefix, then reads the planes and converts them to BGRA.
  bool Next(std::vector<uint8_t>& bgra) override {
    char line[256];
    size_t n = 0;
    int ch;
    while ((ch = std::fgetc(file)) != EOF && ch != '\n')
      if (n + 1 < sizeof line) line[n++] = static_cast<char>(ch);
    line[n] = 0;
    const std::string frame = "frame " + std::to_string(read + 1);
    // A clean end before any header byte is told apart from a line that is no FRAME header or ends
    // without a newline.
    if (ch == EOF && n == 0) {
      error = "the file ends before " + frame;
      return false;
    }
    if (ch == EOF || std::strncmp(line, "FRAME", 5) != 0) {
      error = frame + " does not start with a FRAME line";
      return false;
    }
    if (!ReadAll(file, planes.data(), planes.size())) {
      error = "the file ends inside " + frame;
      return false;
    }
    ++read;
    const size_t ySize = static_cast<size_t>(width) * height;
    // Chroma rounds up: a 5 x 3 picture has 3 x 2 = 6 chroma samples per plane.
    const size_t cSize = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    bgra.resize(ySize * 4);
    I420ToBgra(planes.data(), planes.data() + ySize, planes.data() + ySize + cSize, width, height,
               bgra.data());
    return true;
  }
};

class RawSource : public PictureSource {
 public:
  std::FILE* file = nullptr;
  uint32_t read = 0;
  ~RawSource() override {
    if (file) std::fclose(file);
  }
  // Frames are taken as BGRA bytes straight from the file, with no conversion.
  bool Next(std::vector<uint8_t>& bgra) override {
    bgra.resize(static_cast<size_t>(width) * height * 4);
    if (!ReadAll(file, bgra.data(), bgra.size())) {
      error = "the file ends inside frame " + std::to_string(read + 1);
      return false;
    }
    ++read;
    return true;
  }
};

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads an uncompressed 24- or 32-bit BMP into BGRA (alpha 255 for 24 bits).
bool LoadBmp(const std::string& name, uint32_t* w, uint32_t* h, std::vector<uint8_t>& bgra,
             std::string* error) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + name;
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    data.insert(data.end(), chunk, chunk + got);
  std::fclose(f);
  // The fields read end at byte 34; 54 is the 14-byte file header plus the 40-byte info header.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') {
    *error = name + " is not a BMP file";
    return false;
  }
  const uint32_t offset = Le32(&data[10]);
  const int32_t width = static_cast<int32_t>(Le32(&data[18]));
  const int32_t height = static_cast<int32_t>(Le32(&data[22]));
  const uint32_t bits = data[28] | data[29] << 8;
  const uint32_t compression = Le32(&data[30]);
  // A negative height marks top-down rows; INT32_MIN is refused because its negation does not fit;
  // compression 3 is accepted only for 32 bits.
  if (width <= 0 || height == 0 || height == INT32_MIN || width > 32767 ||
      (bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32))) {
    *error = name + ": only uncompressed 24- and 32-bit BMP files are read";
    return false;
  }
  const bool topDown = height < 0;
  const uint32_t rows = static_cast<uint32_t>(topDown ? -height : height);
  // Rows are padded to 4 bytes: width 3 at 24 bits is 9 bytes, stored as 12.
  const uint64_t pitch = ((static_cast<uint64_t>(width) * bits / 8) + 3) & ~uint64_t{3};
  // Once offset fits in the data, the remaining length is compared by subtraction, so the sum
  // offset + pitch * rows is never formed.
  if (rows > 32767 || offset > data.size() || pitch * rows > data.size() - offset) {
    *error = name + " is cut short";
    return false;
  }
  *w = static_cast<uint32_t>(width);
  *h = rows;
  bgra.resize(static_cast<size_t>(*w) * rows * 4);
  for (uint32_t r = 0; r < rows; ++r) {
    // Bottom-up files store the last picture row first, so output row r comes from file row rows -
    // 1 - r.
    const uint8_t* src = &data[offset + pitch * (topDown ? r : rows - 1 - r)];
    uint8_t* dst = &bgra[static_cast<size_t>(r) * *w * 4];
    for (uint32_t x = 0; x < *w; ++x) {
      // x * bits / 8 steps 3 bytes per pixel for 24 bits and 4 for 32.
      dst[4 * x] = src[x * bits / 8];
      dst[4 * x + 1] = src[x * bits / 8 + 1];
      dst[4 * x + 2] = src[x * bits / 8 + 2];
      dst[4 * x + 3] = bits == 32 ? src[x * 4 + 3] : 255;
    }
  }
  return true;
}

// width and height come from the first file; each later file must match them, or the run stops
// with an error.
class BmpFolderSource : public PictureSource {
 public:
  std::vector<std::string> names;
  size_t next = 0;
  bool Next(std::vector<uint8_t>& bgra) override {
    if (next >= names.size()) return false;
    uint32_t w = 0, h = 0;
    const std::string& name = names[next++];
    if (!LoadBmp(name, &w, &h, bgra, &error)) return false;
    if (w != width || h != height) {
      error = name + " is " + std::to_string(w) + " x " + std::to_string(h) +
              ", the first picture " + std::to_string(width) + " x " + std::to_string(height);
      return false;
    }
    return true;
  }
};

// Reads space-separated tokens after the magic: W and H, F as N:D (ignored without a colon), C
// checked; any other tag is ignored.
bool ParseY4mHeader(const std::string& header, Y4mSource* s, std::string* error) {
  if (header.rfind("YUV4MPEG2", 0) != 0) {
    *error = "not a Y4M file";
    return false;
  }
  size_t i = 9;
  while (i < header.size()) {
    while (i < header.size() && header[i] == ' ') ++i;
    size_t j = header.find(' ', i);
    if (j == std::string::npos) j = header.size();
    const std::string token = header.substr(i, j - i);
    i = j;
    if (token.empty()) continue;
    const char tag = token[0];
    const std::string value = token.substr(1);
    if (tag == 'W') s->width = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    if (tag == 'H') s->height = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    if (tag == 'F') {
      const size_t colon = value.find(':');
      if (colon != std::string::npos) {
        s->rateNumerator = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        s->rateDenominator =
            static_cast<uint32_t>(std::strtoul(value.c_str() + colon + 1, nullptr, 10));
      }
    }
    // Only the 8-bit 4:2:0 forms (they differ in where chroma sits, which
    // the host ignores); deeper samples and other subsamplings are refused.
    if (tag == 'C' && value != "420jpeg" && value != "420paldv" && value != "420mpeg2" &&
        value != "420") {
      *error =
          "only 8-bit 4:2:0 Y4M files are read (C420jpeg, C420paldv, C420mpeg2 or C420); this one "
          "is C" +
          value;
      return false;
    }
  }
  // The unsigned subtraction sends 0 to the largest value, so only sizes 1 to 32767 pass.
  if (s->width - 1u >= 32767u || s->height - 1u >= 32767u) {
    *error = "the Y4M picture size is missing or too large";
    return false;
  }
  return true;
}

// An input whose length ends inside the picture after its whole frames: the
// whole frames are read, then the run ends as at a failed read.
void CutShort(PictureSource* s) {
  // frames already holds the whole-frame count, so the message names the frame after the last
  // whole one.
  s->cutShort = true;
  s->error = "the file ends inside frame " + std::to_string(s->frames + 1);
}

}  // namespace

// Fixed-point with 16 fraction bits, +32768 rounding before the shift; each 2 x 2 block shares one
// chroma sample, cw rounding the chroma width up.
void I420ToBgra(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t width,
                uint32_t height, uint8_t* bgra) {
  const uint32_t cw = (width + 1) / 2;
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t x = 0; x < width; ++x) {
      const int32_t l = 76284 * (y[static_cast<size_t>(r) * width + x] - 16);
      const size_t ci = static_cast<size_t>(r / 2) * cw + x / 2;
      const int32_t cb = u[ci] - 128, cr = v[ci] - 128;
      uint8_t* p = bgra + (static_cast<size_t>(r) * width + x) * 4;
      p[0] = Clamp255((l + 132252 * cb + 32768) >> 16);
      p[1] = Clamp255((l - 53281 * cr - 25625 * cb + 32768) >> 16);
      p[2] = Clamp255((l + 104595 * cr + 32768) >> 16);
      p[3] = 255;
    }
}

// A folder is read as BMP files, a file starting with YUV4MPEG2 as Y4M, and any other file as raw
// BGRA, which needs the --size width and height.
std::unique_ptr<PictureSource> OpenPictureSource(const std::string& input, uint32_t width,
                                                 uint32_t height, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(input, ec)) {
    auto s = std::make_unique<BmpFolderSource>();
    for (const auto& e : fs::directory_iterator(input, ec)) {
      std::string ext = e.path().extension().string();
      // Extensions are lowercased so .BMP matches too.
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      if (e.is_regular_file(ec) && ext == ".bmp") s->names.push_back(e.path().string());
    }
    // Sorted byte-wise on the whole path strings.
    std::sort(s->names.begin(), s->names.end());
    if (s->names.empty()) {
      *error = "no .bmp files in " + input;
      return nullptr;
    }
    std::vector<uint8_t> first;
    // The first file is loaded here only for its size; Next loads it again as the first frame.
    if (!LoadBmp(s->names[0], &s->width, &s->height, first, error)) return nullptr;
    s->frames = static_cast<uint32_t>(s->names.size());
    s->files = s->names;
    return s;
  }
  std::FILE* f = std::fopen(input.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + input;
    return nullptr;
  }
  char magic[9] = {};
  const size_t got = std::fread(magic, 1, 9, f);
  if (got == 9 && std::memcmp(magic, "YUV4MPEG2", 9) == 0) {
    std::string header = "YUV4MPEG2";
    int ch;
    // The header line is cut at 4096 characters.
    while ((ch = std::fgetc(f)) != EOF && ch != '\n' && header.size() < 4096)
      header.push_back(static_cast<char>(ch));
    auto s = std::make_unique<Y4mSource>();
    s->file = f;
    // On a refusal, s owns f and closes it when destroyed.
    if (!ParseY4mHeader(header, s.get(), error)) return nullptr;
    const uint64_t ySize = static_cast<uint64_t>(s->width) * s->height;
    const uint64_t cSize = static_cast<uint64_t>((s->width + 1) / 2) * ((s->height + 1) / 2);
    // The frame count from the file's length (every frame header plain
    // "FRAME\n"); the picture buffer only once the file holds a picture.
    const long start = std::ftell(f);
    if (start >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
      const long end = std::ftell(f);
      // 6 is the plain "FRAME\n" header; a 4 x 2 picture gives 6 + 8 + 2 * 2 = 18 bytes a frame.
      const uint64_t frameBytes = 6 + ySize + 2 * cSize;
      if (end >= start) {
        s->frames = static_cast<uint32_t>((end - start) / frameBytes);
        // Trailing bytes short of a frame mark the source cut short; its whole frames are still
        // read.
        if ((end - start) % frameBytes) CutShort(s.get());
      }
      std::fseek(f, start, SEEK_SET);
    }
    if (s->frames == 0) {
      *error = input + " holds no whole picture";
      return nullptr;
    }
    s->planes.resize(ySize + 2 * cSize);
    s->files = {input};
    return s;
  }
  // A raw file has no header, so without --size its frame length is unknown.
  if (width == 0 || height == 0) {
    std::fclose(f);
    *error = input + " is not a Y4M file; a raw BGRA file needs --size WxH";
    return nullptr;
  }
  auto s = std::make_unique<RawSource>();
  s->file = f;
  s->width = width;
  s->height = height;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long end = std::ftell(f);
    const uint64_t frameBytes = 4ull * width * height;
    // An empty file keeps frames 0; CutShort is only for a file holding at least one whole frame.
    if (end > 0) {
      s->frames = static_cast<uint32_t>(static_cast<uint64_t>(end) / frameBytes);
      if (s->frames && static_cast<uint64_t>(end) % frameBytes) CutShort(s.get());
    }
  }
  // Rewinds to the first frame, as the length was measured at the end.
  std::fseek(f, 0, SEEK_SET);
  s->files = {input};
  return s;
}

}  // namespace vexahost
