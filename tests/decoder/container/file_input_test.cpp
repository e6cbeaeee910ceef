#include "decoder/container/file_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/memory.h"
#include "common/timer.h"
#include "temp_dir.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// A file input over a temporary file, with a ring of the given slots.
struct Input {
  vexatest::TempDir dir;
  std::vector<uint8_t> bytes;
  VexaFileInput in;
  void* ringMemory = nullptr;

  Input(size_t size, uint32_t slots, uint32_t streamEnd = 0, uint32_t speed = 0)
      : bytes(Pattern(size, 7)) {
    const std::string name = dir.File("movie.vxa");
    EXPECT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
    EXPECT_EQ(VexaFileInputOpen(&in, name.c_str(), 0), 1);
    VexaFileInputInstallLocks(&in);  // no job mutex: the locks are free
    const uint32_t ringBytes = in.ops.BufferSize(&in, slots * kVexaSlotBytes);
    ringMemory = utilmalloc(ringBytes);
    in.ops.SetBuffer(&in, ringMemory, ringBytes,
                     streamEnd ? streamEnd : static_cast<uint32_t>(size), speed);
  }
  ~Input() {
    in.ops.Close(&in);
    utilfree(ringMemory);
  }
  void FillAll() {
    while (in.ops.BackgroundRead(&in) != 0) {
    }
  }
};

TEST(FileInput, BufferSizeRounding) {
  VexaFileInput in;
  std::memset(&in, 0, sizeof(in));
  vexatest::TempDir dir;
  const std::string name = dir.File("x");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, "x", 1));
  ASSERT_EQ(VexaFileInputOpen(&in, name.c_str(), 0), 1);
  const struct {
    uint32_t wanted, size;
  } cases[] = {{0, 0x41000},
               {1, 0x41000},
               {262144, 0x41000},
               {262145, 393216 + 4096},
               {0xFFFFFFFF, 0xFFFE0000}};
  for (auto c : cases) EXPECT_EQ(in.ops.BufferSize(&in, c.wanted), c.size) << c.wanted;
  in.ops.Close(&in);
  EXPECT_EQ(VexaFileInputOpen(&in, dir.File("missing").c_str(), 0), 0);
}

TEST(FileInput, FirstStepFillsTheSlotFromTheHeaderEnd) {
  Input t(600000, 4);
  uint8_t header[300];
  EXPECT_EQ(t.in.ops.ReadHeader(&t.in, 0, header, 300), 300u);
  EXPECT_EQ(std::memcmp(header, t.bytes.data(), 300), 0);
  // The first step reads up to the next 128 KB boundary into the slot at 300.
  EXPECT_EQ(t.in.ops.BackgroundRead(&t.in), 131072u - 300);
  EXPECT_EQ(t.in.readPointer, t.in.ringStart + 300);
  EXPECT_EQ(t.in.held, 131072u - 300);
  EXPECT_EQ(t.in.filePosition, 131072u);
  const uint32_t readBefore = t.in.bytesRead;
  std::vector<uint8_t> got(1000);
  EXPECT_EQ(t.in.ops.ReadFrame(&t.in, 0, kVexaNoOffset, got.data(), 1000), 1000u);
  EXPECT_EQ(std::memcmp(got.data(), t.bytes.data() + 300, 1000), 0);
  EXPECT_EQ(t.in.bytesRead, readBefore);  // delivered from the ring
  EXPECT_EQ(t.in.held, 131072u - 1300);
  // The rest fills whole slots on slot boundaries, until fewer than a slot is free.
  EXPECT_EQ(t.in.ops.BackgroundRead(&t.in), 131072u);
  EXPECT_EQ(t.in.ops.BackgroundRead(&t.in), 131072u);
  EXPECT_EQ(t.in.ops.BackgroundRead(&t.in), 131072u);
  EXPECT_EQ(t.in.ops.BackgroundRead(&t.in), 0u);  // the first slot is still in use
  EXPECT_EQ(t.in.free, 4 * 131072u - t.in.held);
}

TEST(FileInput, SkipsInsideTheRingAndSeeksOutsideIt) {
  Input t(700000, 4);
  uint8_t header[44];
  t.in.ops.ReadHeader(&t.in, 0, header, 44);
  t.FillAll();
  std::vector<uint8_t> got(5000);
  // Ahead inside what was read: stepped over in the ring, no file read.
  const uint32_t readBefore = t.in.bytesRead;
  EXPECT_EQ(t.in.ops.ReadFrame(&t.in, 0, 200000, got.data(), 5000), 5000u);
  EXPECT_EQ(std::memcmp(got.data(), t.bytes.data() + 200000, 5000), 0);
  EXPECT_EQ(t.in.bytesRead, readBefore);
  // Back behind the logical position (frame 1 again): the ring is emptied.
  EXPECT_EQ(t.in.ops.ReadFrame(&t.in, 0, 100, got.data(), 5000), 5000u);
  EXPECT_EQ(std::memcmp(got.data(), t.bytes.data() + 100, 5000), 0);
  EXPECT_EQ(t.in.held, 0u);
  EXPECT_EQ(t.in.free, t.in.ringSize);
  EXPECT_EQ(t.in.filePosition, 5100u);
  EXPECT_EQ(t.in.logicalPosition, 5100u);
}

// The bytes read ahead before a short read are still delivered; nothing more
// is read, and a jump outside the ring delivers nothing.
TEST(FileInput, ShortReadSetsErrorForGood) {
  // The stream end says 400000 bytes; the file has 300000.
  Input t(300000, 4, 400000);
  VexaServiceJob& job = t.in.readAheadJob;
  uint8_t header[44];
  t.in.ops.ReadHeader(&t.in, 0, header, 44);
  EXPECT_NE(VexaFileInputNeed(&job, 5), 0u);
  t.FillAll();
  EXPECT_EQ(t.in.error, 1u);
  EXPECT_EQ(VexaFileInputNeed(&job, 6), 0u);
  std::vector<uint8_t> got(400000);
  ASSERT_EQ(t.in.ops.ReadFrame(&t.in, 0, 44, got.data(), 100), 100u);
  EXPECT_EQ(std::memcmp(got.data(), t.bytes.data() + 44, 100), 0);
  const uint32_t readBefore = t.in.bytesRead;
  ASSERT_EQ(t.in.ops.ReadFrame(&t.in, 0, 1000, got.data(), 400000 - 1000), 299000u);
  EXPECT_EQ(std::memcmp(got.data(), t.bytes.data() + 1000, 299000), 0);
  EXPECT_EQ(t.in.bytesRead, readBefore);
  EXPECT_EQ(t.in.ops.ReadFrame(&t.in, 0, 44, got.data(), 100), 0u);
  EXPECT_EQ(t.in.ops.BackgroundRead(&t.in), 0u);
}

TEST(FileInput, NeedRanksEmptyInputsFirstAndAsksOncePerTick) {
  Input t(2000000, 8);
  uint8_t header[44];
  t.in.ops.ReadHeader(&t.in, 0, header, 44);
  std::vector<uint8_t> got(100);
  t.in.ops.ReadFrame(&t.in, 0, kVexaNoOffset, got.data(), 100);  // sets the target
  t.in.target = t.in.ringSize;
  VexaServiceJob& job = t.in.readAheadJob;
  // Empty: above every half-full input.
  EXPECT_EQ(VexaFileInputNeed(&job, 3), 0xFFFFFFFFu - 0);
  VexaFileInputService(&job, 3);
  const uint32_t fill = static_cast<uint32_t>((t.in.held + 1ull) * 100 / (t.in.target + 1));
  EXPECT_EQ(VexaFileInputNeed(&job, 3), 0xFFFFFFFFu - fill);
  t.FillAll();
  // Half full or more: once per tick, ranked by the tick of the last service.
  EXPECT_EQ(VexaFileInputNeed(&job, 3), 0u);
  EXPECT_EQ(VexaFileInputNeed(&job, 4), 0x80000000u - 3);
  t.in.ops.Suspend(&t.in, 1);
  EXPECT_EQ(VexaFileInputNeed(&job, 4), 0u);
}

TEST(FileInput, RandomReadsEqualTheFile) {
  Input t(1500000, 3);
  uint8_t header[44];
  t.in.ops.ReadHeader(&t.in, 0, header, 44);
  std::mt19937 rng(11);
  std::vector<uint8_t> got(300000);
  uint32_t position = 44;
  for (int step = 0; step < 400; ++step) {
    const int steps = rng() % 3;
    for (int s = 0; s < steps; ++s) t.in.ops.BackgroundRead(&t.in);
    uint32_t offset = kVexaNoOffset;
    const uint32_t kind = rng() % 10;
    if (kind == 0)
      offset = rng() % 1400000;  // anywhere
    else if (kind < 3)
      offset = position + rng() % 200000;  // a little ahead
    if (offset != kVexaNoOffset && offset >= t.bytes.size()) offset = rng() % 1000;
    const uint32_t at = offset == kVexaNoOffset ? position : offset;
    uint32_t bytes = rng() % (kind == 9 ? 300000 : 20000);
    if (at + bytes > t.bytes.size()) bytes = static_cast<uint32_t>(t.bytes.size() - at);
    ASSERT_EQ(t.in.ops.ReadFrame(&t.in, 0, offset, got.data(), bytes), bytes);
    ASSERT_EQ(std::memcmp(got.data(), t.bytes.data() + at, bytes), 0) << "step " << step;
    position = at + bytes;
    ASSERT_EQ(t.in.held + t.in.free, t.in.ringSize);
  }
  EXPECT_EQ(t.in.error, 0u);
}

TEST(FileInput, SpeedSimulation) {
  // 100000 bytes per second: a 128 KB step takes at least 1310 ms.
  Input t(400000, 2, 0, 100000);
  const uint32_t start = QELTimerRead();
  EXPECT_EQ(t.in.ops.BackgroundRead(&t.in), 131072u);
  EXPECT_GE(QELTimerRead() - start, 1310u);
}

TEST(FileInput, HandleSourceStartsAtItsPosition) {
  vexatest::TempDir dir;
  const auto bytes = Pattern(5000, 3);
  const std::string name = dir.File("outer.bin");
  ASSERT_TRUE(vexatest::WriteFileBytes(name, bytes.data(), bytes.size()));
  plat::File* f = plat::FileOpen(name.c_str(), plat::kFileRead, plat::FileShare::kRead,
                                 plat::FileMode::kOpenExisting);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(plat::FileSeek(f, 1000));
  VexaFileInput in;
  ASSERT_EQ(VexaFileInputOpen(&in, reinterpret_cast<const void*>(plat::FileNative(f)),
                              kVexaOpenFromHandle),
            1);
  EXPECT_EQ(in.base, 1000u);
  EXPECT_EQ(in.callersHandle, 1u);
  EXPECT_EQ(in.available, 4000u);
  uint8_t got[16];
  EXPECT_EQ(in.ops.ReadHeader(&in, 0, got, 16), 16u);
  EXPECT_EQ(std::memcmp(got, bytes.data() + 1000, 16), 0);
  EXPECT_EQ(in.ops.ReadHeader(&in, 100, got, 16), 16u);
  EXPECT_EQ(std::memcmp(got, bytes.data() + 1100, 16), 0);
  in.ops.Close(&in);
  // The caller's handle is still open.
  ASSERT_TRUE(plat::FileSeek(f, 0));
  uint32_t n = 0;
  EXPECT_TRUE(plat::FileRead(f, got, 16, &n));
  EXPECT_EQ(n, 16u);
  plat::FileClose(f);
}

}  // namespace
