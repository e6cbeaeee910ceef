// Writes the seeds of the gfile_inputs and sfile_inputs fuzz targets (run by
// hand: make_input_seeds <fuzz/seeds folder>): a file of each input kind our
// own writers make, a list and raw sound, and for the graphics input the
// seeds of the RLA and still-image targets, each behind the byte that picks
// its kind.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "input_kinds.h"
#include "temp_dir.h"

namespace {

// The targets' kinds, in their order (fuzz/media_inputs_fuzz.cpp).
const char* const kExtensions[] = {".vxa", ".exe", ".kvn", ".flc", ".avi", ".wav",
                                   ".frm", ".rla", ".bmp", ".pcx", ".tga", ".gif",
                                   ".tif", ".jpg", ".png", ".lst", ".raw"};
constexpr int kKinds = sizeof kExtensions / sizeof kExtensions[0];

int Selector(const std::string& extension, int track) {
  for (int k = 0; k < kKinds; ++k)
    if (extension == kExtensions[k]) return k + kKinds * track;
  return -1;
}

bool Write(const std::string& name, int selector, const std::vector<uint8_t>& bytes) {
  if (selector < 0 || selector > 255) return false;
  std::vector<uint8_t> seed(1, static_cast<uint8_t>(selector));
  seed.insert(seed.end(), bytes.begin(), bytes.end());
  return vexatest::WriteFileBytes(name, seed.data(), seed.size());
}

std::vector<uint8_t> Read(const std::filesystem::path& p) {
  std::vector<uint8_t> b;
  if (FILE* f = std::fopen(p.string().c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::filesystem::path root = argv[1];
  for (const char* target : {"gfile_inputs", "sfile_inputs"}) {
    const std::filesystem::path dir = root / target;
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const inputtest::Kind& k : inputtest::kKinds) {
      const std::string name = (dir / (std::to_string(n++) + k.extension)).string();
      if (!Write(name, Selector(k.extension, k.track > 3 ? 3 : k.track), k.make())) return 1;
    }
    // The graphics input's also: the other targets' seeds of the kinds they
    // share with it.
    const bool pictures = std::string(target) == "gfile_inputs";
    for (const char* other : {"rla", "still_image", "still_library"}) {
      if (!pictures) break;
      for (const auto& e : std::filesystem::directory_iterator(root / other)) {
        const std::string ext = e.path().extension().string();
        if (Selector(ext, 0) < 0 || e.path().filename().string().rfind("tile_", 0) == 0) continue;
        if (!Write((dir / e.path().filename()).string(), Selector(ext, 0), Read(e.path())))
          return 1;
      }
    }
    // A list of two entries, one of them missing; and raw sound.
    const std::string list = "missing.bmp\r\n0.vxa /L3\r\n";
    if (!Write((dir / "two.lst").string(), Selector(".lst", 0),
               std::vector<uint8_t>(list.begin(), list.end())))
      return 1;
    std::vector<uint8_t> pcm(4000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);
    if (!Write((dir / "tone.raw").string(), Selector(".raw", 0), pcm)) return 1;
    // Hostile files that ended or hung the Windows builds' readers, so that
    // each build's seed run takes those paths: a run-length coded AVI with a
    // cut move, WAV files whose chunk before "fmt " runs past the file, a
    // Kavrin movie whose tree data runs past it and one whose frame table
    // names a frame of 1.2 GiB past its end.
    std::vector<uint8_t> trees = inputtest::kKinds[inputtest::kKavrin].make();
    std::vector<uint8_t> past = trees;
    for (int i = 0; i < 4; ++i) {
      trees[52 + i] = static_cast<uint8_t>(0xFFFFFFF0u >> (8 * i));
      past[108 + i] = static_cast<uint8_t>(0x48F4C638u >> (8 * i));
    }
    const struct {
      const char* name;
      std::vector<uint8_t> bytes;
    } hostile[] = {
        {"rle8_cut_move.avi", inputtest::Rle8Avi(true)},
        {"rle8_whole.avi", inputtest::Rle8Avi(false)},
        {"list_past_end.wav", inputtest::WaveWithChunk("LIST", 0xFFFFFFFFu)},
        {"junk_past_end.wav", inputtest::WaveWithChunk("JUNK", 0xFFFFFFF8u)},
        {"trees_past_end.kvn", trees},
        {"frame_past_end.kvn", past},
    };
    for (const auto& h : hostile) {
      const std::string name = h.name;
      if (!Write((dir / name).string(), Selector(name.substr(name.size() - 4), 0), h.bytes))
        return 1;
    }
  }
  std::printf("seeds written\n");
  return 0;
}
