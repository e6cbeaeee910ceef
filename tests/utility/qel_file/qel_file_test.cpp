// QELFile: the bit layer's golden bytes, random bit and byte round trips across
// buffer boundaries for every buffer-size form, seeking inside the buffer after
// bit reads, switching between reading and writing, sizes, alignment, lines,
// times, erase, rename and LogString.
#include "utility/qel_file/qel_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Reads the whole file as it is on disk, so the tests see only what was flushed or written at
// close.
std::vector<uint8_t> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TEST(QELFile, GoldenBits) {
  vexatest::TempDir dir;
  std::string name = dir.File("bits.bin");
  QELFile* f = QELFileCreate(0, name.c_str());
  ASSERT_NE(f, nullptr);
  // Bits go in from the lowest bit up: 1, 0, then 1, 0, 1 fill bits 0 to 4, giving 0x15.
  QELFilePutBits(f, 1, 1);
  QELFilePutBits(f, 0, 1);
  QELFilePutBits(f, 5, 3);
  // The bit position counts the bits already used in the byte being built.
  EXPECT_EQ(QELFileBitPos(f), 5u);
  QELFileByteAlign(f);
  EXPECT_EQ(QELFileGetPos(f), 1u);
  QELFilePut8(f, 0xA5);
  QELFilePut16(f, 0x1234);
  QELFilePut32(f, 0xDEADBEEF);
  QELFileClose(f);
  // After the aligned byte, the 16-bit and 32-bit values are stored low byte first.
  EXPECT_EQ(ReadAll(name), (std::vector<uint8_t>{0x15, 0xA5, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}));

  // 3 bits, then 16 bits continue in the middle of a byte.
  const uint8_t data[] = {0xB5, 0x3C, 0x96, 0x00};
  vexatest::WriteFileBytes(name, data, sizeof data);
  f = QELFileOpen(0, name.c_str(), QELFileModeRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(QELFileGetBits(f, 3), 0xB5u & 7);
  // The three bytes as one little-endian number, read from bit 0 upward.
  uint32_t stream = 0xB5 | (0x3C << 8) | (0x96 << 16);
  EXPECT_EQ(QELFileGetBits(f, 16), (stream >> 3) & 0xFFFF);
  EXPECT_EQ(QELFileGetPos(f), 2u);  // names the partly read byte
  EXPECT_EQ(QELFileGetBits(f, 5), (stream >> 19) & 31);
  // 3 + 16 + 5 = 24 bits end exactly on a byte boundary, so no byte is held and the position moves
  // on to 3.
  EXPECT_EQ(QELFileBitPos(f), 0u);
  EXPECT_EQ(QELFileGetPos(f), 3u);
  // With no byte held, a sub-byte read takes its bits from the new byte alone.
  QELFileSetPos(f, 1);
  EXPECT_EQ(QELFileGet8(f), 0x3Cu);
  EXPECT_EQ(QELFileGetBits(f, 3), 0x96u & 7);
  QELFileClose(f);
}

// One step of a random sequence: what was put, read back the same way.
struct Op {
  // Kind 5 aligns on both the writing and the reading side, which keeps the reader in step with
  // the writer.
  int kind;  // 0 bits, 1 put8, 2 put16, 3 put32, 4 byte array, 5 byte-align
  // For bit writes only the low n bits of value count, and Check masks the same way.
  uint32_t value;
  uint32_t n;
  std::vector<uint8_t> bytes;
};

std::vector<Op> RandomOps(std::mt19937& rng, size_t count) {
  std::vector<Op> ops;
  for (size_t i = 0; i < count; ++i) {
    Op op{};
    uint32_t r = rng() % 100;
    op.kind = r < 70 ? 0 : r < 78 ? 1 : r < 84 ? 2 : r < 90 ? 3 : r < 96 ? 4 : 5;
    op.value = rng();
    op.n = 1 + rng() % 32;
    if (op.kind == 4) {
      // One array in five is up to 19,999 bytes long, so that transfers cross buffer boundaries;
      // the rest stay under 40 bytes.
      op.bytes.resize(rng() % 5 == 0 ? rng() % 20000 : rng() % 40);
      for (auto& b : op.bytes) b = static_cast<uint8_t>(rng());
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

void Write(QELFile* f, const std::vector<Op>& ops) {
  for (const auto& op : ops) {
    switch (op.kind) {
      case 0:
        QELFilePutBits(f, op.value, op.n);
        break;
      case 1:
        QELFilePut8(f, op.value);
        break;
      case 2:
        QELFilePut16(f, op.value);
        break;
      case 3:
        QELFilePut32(f, op.value);
        break;
      case 4:
        QELFilePut(f, op.bytes.data(), static_cast<uint32_t>(op.bytes.size()));
        break;
      case 5:
        QELFileByteAlign(f);
        break;
    }
  }
}

void Check(QELFile* f, const std::vector<Op>& ops) {
  std::vector<uint8_t> got;
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    // n of 32 gets its own mask because shifting 1u by 32 is undefined.
    uint32_t mask = op.n == 32 ? ~0u : (1u << op.n) - 1;
    switch (op.kind) {
      case 0:
        ASSERT_EQ(QELFileGetBits(f, op.n), op.value & mask) << i;
        break;
      case 1:
        ASSERT_EQ(QELFileGet8(f), op.value & 0xFF) << i;
        break;
      case 2:
        ASSERT_EQ(QELFileGet16(f), op.value & 0xFFFF) << i;
        break;
      case 3:
        ASSERT_EQ(QELFileGet32(f), op.value) << i;
        break;
      case 4:
        got.assign(op.bytes.size(), 0);
        // QELFileGet returns the number of bytes it read, which must be the full request here.
        ASSERT_EQ(QELFileGet(f, got.data(), static_cast<uint32_t>(got.size())), got.size());
        ASSERT_EQ(got, op.bytes) << i;
        break;
      case 5:
        QELFileByteAlign(f);
        break;
    }
  }
}

TEST(QELFile, RandomRoundTripsEveryBufferForm) {
  vexatest::TempDir dir;
  std::string name = dir.File("round.bin");
  // Zero, tiny, odd, negative and large buffer sizes. Each file is read back with its own size,
  // with 0 and with 4097, so the read and write buffers seldom line up.
  const int32_t sizes[] = {0, 1, 100, 4096, 5000, -8192, 1 << 20};
  std::mt19937 rng(7);
  for (int32_t writeSize : sizes) {
    auto ops = RandomOps(rng, 6000);
    QELFile* f = QELFileCreate(writeSize, name.c_str());
    ASSERT_NE(f, nullptr);
    Write(f, ops);
    // Before anything need reach the disk; the partial byte goes out at close.
    uint64_t size = QELFileSize(f) + (QELFileBitPos(f) ? 1 : 0);
    QELFileClose(f);
    EXPECT_EQ(size, ReadAll(name).size());
    for (int32_t readSize : {writeSize, 0, 4097}) {
      f = QELFileOpen(readSize, name.c_str(), QELFileModeRead);
      ASSERT_NE(f, nullptr);
      Check(f, ops);
      QELFileByteAlign(f);
      // Once every op has been read and the last byte finished, nothing is left over, which shows
      // the writer added no extra bytes.
      EXPECT_TRUE(QELFileAtEnd(f)) << writeSize << " " << readSize;
      QELFileClose(f);
    }
  }
}

// Random seeks, writes and reads on one open file against a byte model: the
// switches between reading and writing, in-buffer seeks and sizes all agree.
TEST(QELFile, RandomMixedAccessMatchesModel) {
  vexatest::TempDir dir;
  std::string name = dir.File("mixed.bin");
  std::mt19937 rng(21);
  for (int32_t bufferSize : {0, 100, 5000, -8192}) {
    // The model starts as a copy of the file's 3000 random bytes and is changed exactly as each
    // step changes the file.
    std::vector<uint8_t> model(3000);
    for (auto& b : model) b = static_cast<uint8_t>(rng());
    vexatest::WriteFileBytes(name, model.data(), model.size());
    QELFile* f = QELFileOpen(bufferSize, name.c_str(), QELFileModeReadWrite);
    ASSERT_NE(f, nullptr);
    uint64_t pos = 0;
    for (int step = 0; step < 3000; ++step) {
      uint32_t r = rng() % 10;
      // One length in four goes up to 12,000 bytes, more than most of the buffer sizes used here.
      uint32_t len = rng() % 4 == 0 ? 1 + rng() % 12000 : 1 + rng() % 16;
      // Two steps in ten seek anywhere from 0 to the end, three write, and the rest read.
      if (r < 2) {
        pos = rng() % (model.size() + 1);
        QELFileSetPos(f, pos);
      } else if (r < 5) {
        std::vector<uint8_t> data(len);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        // A four-byte write with r == 2 goes through QELFilePut32, with the value built low byte
        // first so that the same model update holds.
        if (len == 4 && r == 2) {
          uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24);
          QELFilePut32(f, v);
        } else {
          ASSERT_EQ(QELFilePut(f, data.data(), len), len);
        }
        // A write past the end grows the model, just as it grows the file.
        if (pos + len > model.size()) model.resize(pos + len);
        std::copy(data.begin(), data.end(), model.begin() + static_cast<ptrdiff_t>(pos));
        pos += len;
      } else {
        std::vector<uint8_t> got(len, 0xCC);
        // A read gets the bytes that are left, up to len, and gets 0 at or past the end.
        uint32_t expect = pos >= model.size()
                              ? 0
                              : static_cast<uint32_t>(std::min<uint64_t>(len, model.size() - pos));
        ASSERT_EQ(QELFileGet(f, got.data(), len), expect) << step;
        // Only the bytes read are compared; the rest of got keeps its 0xCC filler.
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + expect,
                               model.begin() + static_cast<ptrdiff_t>(pos)))
            << step;
        pos += expect;
      }
      // Position and size are checked after every step, so a mistake is reported at the step that
      // caused it.
      ASSERT_EQ(QELFileGetPos(f), pos) << step;
      ASSERT_EQ(QELFileSize(f), model.size()) << step;
    }
    QELFileClose(f);
    // After close, the file must equal the model, so every buffered write was written out.
    EXPECT_EQ(ReadAll(name), model) << bufferSize;
  }
}

TEST(QELFile, SeekInsideBufferAfterBitReads) {
  vexatest::TempDir dir;
  std::string name = dir.File("seek.bin");
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  vexatest::WriteFileBytes(name, data.data(), data.size());
  QELFile* f = QELFileOpen(0, name.c_str(), QELFileModeRead);
  ASSERT_NE(f, nullptr);
  QELFileGetBits(f, 5);  // a byte held, 5 bits of it used
  // With the default buffer size, offset 100 lies in the first fill and 5000 does not.
  EXPECT_TRUE(QELFileIsInBuffer(f, 100));
  EXPECT_FALSE(QELFileIsInBuffer(f, 5000));
  // The system file pointer is recorded to show that a seek inside the buffer leaves it alone.
  int64_t systemPointer = plat::FileTell(f->handle);
  EXPECT_EQ(QELFileSetPos(f, 100), 0u);
  EXPECT_EQ(plat::FileTell(f->handle), systemPointer);  // moved in the buffer only
  // The seek drops the half-used byte, so bit reads start again at bit 0.
  EXPECT_EQ(QELFileBitPos(f), 0u);
  EXPECT_EQ(QELFileGetBits(f, 4), data[100] & 15u);
  // The 8-bit read takes the upper 4 bits of byte 100 and the lower 4 bits of byte 101.
  EXPECT_EQ(QELFileGetBits(f, 8), ((data[100] >> 4) | (data[101] << 4)) & 0xFFu);
  QELFileSetPos(f, 6000);  // outside: the buffer is refilled there
  EXPECT_EQ(QELFileGet8(f), data[6000]);
  QELFileSetPos(f, 2);
  EXPECT_EQ(QELFileGet16(f), data[2] | (data[3] << 8u));
  EXPECT_EQ(QELFileSize(f), 10000u);
  QELFileClose(f);
}

// A bit read that runs past the end holds no byte: the position stays at the
// end, AtEnd stays true and further reads give zero bits.
TEST(QELFile, BitReadsPastTheEndStayAtTheEnd) {
  vexatest::TempDir dir;
  std::string name = dir.File("one.bin");
  const uint8_t one = 0xB5;  // 101 101 01
  vexatest::WriteFileBytes(name, &one, 1);
  QELFile* f = QELFileOpen(0, name.c_str(), QELFileModeRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(QELFileGetBits(f, 3), 5u);
  EXPECT_EQ(QELFileGetBits(f, 3), 6u);
  EXPECT_FALSE(QELFileAtEnd(f));
  EXPECT_EQ(QELFileGetBits(f, 3), 2u);  // the last two bits, then nothing
  EXPECT_EQ(QELFileGetPos(f), 1u);
  EXPECT_TRUE(QELFileAtEnd(f));
  for (uint32_t n : {3u, 8u, 11u, 32u}) {
    EXPECT_EQ(QELFileGetBits(f, n), 0u) << n;
    EXPECT_EQ(QELFileGetPos(f), 1u) << n;
    EXPECT_TRUE(QELFileAtEnd(f)) << n;
  }
  QELFileClose(f);
}

TEST(QELFile, SwitchingBetweenReadingAndWriting) {
  vexatest::TempDir dir;
  std::string name = dir.File("rw.bin");
  std::vector<uint8_t> data(9000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  vexatest::WriteFileBytes(name, data.data(), data.size());
  QELFile* f = QELFileOpen(100, name.c_str(), QELFileModeReadWrite);
  ASSERT_NE(f, nullptr);
  uint8_t buf[10];
  EXPECT_EQ(QELFileGet(f, buf, 10), 10u);
  QELFilePut8(f, 0xEE);  // overwrites byte 10
  // Reading after a write goes on from the byte after the one written.
  EXPECT_EQ(QELFileGet8(f), data[11]);
  // Seeking to the size and writing there adds to the end of the file: 9000 + 4 bytes.
  QELFileSetPos(f, QELFileSize(f));
  QELFilePut32(f, 0x11223344);
  EXPECT_EQ(QELFileSize(f), 9004u);
  QELFileSetPos(f, 8998);
  // This read spans the old end of the file and the bytes just added.
  EXPECT_EQ(QELFileGet16(f), data[8998] | (data[8999] << 8u));
  EXPECT_EQ(QELFileGet32(f), 0x11223344u);
  EXPECT_TRUE(QELFileAtEnd(f));
  // Writing and then moving back keeps the size.
  QELFilePut16(f, 0xABCD);
  QELFileSetPos(f, 0);
  EXPECT_EQ(QELFileSize(f), 9006u);
  QELFileClose(f);
  auto bytes = ReadAll(name);
  ASSERT_EQ(bytes.size(), 9006u);
  EXPECT_EQ(bytes[10], 0xEE);
  EXPECT_EQ(bytes[11], 11);
  // 0xABCD was written at 9004 low byte first, so its high byte lands at 9005.
  EXPECT_EQ(bytes[9005], 0xAB);
}

TEST(QELFile, AlignSizeAndLines) {
  vexatest::TempDir dir;
  std::string name = dir.File("align.bin");
  QELFile* f = QELFileCreate(100, name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->buffer, nullptr);  // made on first use
  const char five[] = "ab\r\nc";
  QELFilePut(f, five, 5);
  ASSERT_NE(f->buffer, nullptr);
  // The requested 100 bytes became a 4096-byte buffer on a 4096-byte boundary.
  EXPECT_EQ(f->capacity, 4096u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f->buffer) % 4096, 0u);
  EXPECT_EQ(QELFileSize(f), 5u);
  QELFileAlign(f, 0);  // nothing to do
  EXPECT_EQ(QELFileGetPos(f), 5u);
  // From position 5, aligning to 4 writes zero bytes up to 8.
  QELFileAlign(f, 4);  // three zero bytes
  EXPECT_EQ(QELFileGetPos(f), 8u);
  // The single pending bit becomes the whole byte 1 at offset 8.
  QELFilePutBits(f, 1, 1);
  QELFileAlign(f, 1);  // completes the byte
  EXPECT_EQ(QELFileGetPos(f), 9u);
  QELFileSetPos(f, 2);
  // Inside the file, alignment only moves the position, so '\r' and '\n' stay as they were.
  QELFileAlign(f, 4);  // within the size: just moves
  EXPECT_EQ(QELFileGetPos(f), 4u);
  QELFileClose(f);
  EXPECT_EQ(ReadAll(name), (std::vector<uint8_t>{'a', 'b', '\r', '\n', 'c', 0, 0, 0, 1}));

  f = QELFileOpen(0, name.c_str(), QELFileModeRead);
  char line[16];
  // The line ends at CR LF, and neither character is kept.
  EXPECT_STREQ(QELFileGetLine(f, line, sizeof line), "ab");
  // A size of 2 leaves room for one character and the terminating zero.
  EXPECT_STREQ(QELFileGetLine(f, line, 2), "c");
  // A size of 1 leaves room for only the terminating zero.
  EXPECT_STREQ(QELFileGetLine(f, line, 1), "");
  QELFileClose(f);
}

TEST(QELFile, NamesAndFailures) {
  vexatest::TempDir dir;
  EXPECT_EQ(QELFileOpen(0, nullptr, QELFileModeRead), nullptr);
  EXPECT_EQ(QELFileOpen(0, dir.File("none").c_str(), QELFileModeRead), nullptr);
  std::string name = dir.File("n.bin");
  // 7 is not a valid mode, so no file is opened.
  EXPECT_EQ(QELFileOpen(0, name.c_str(), 7), nullptr);
  std::string longName(300, 'x');
  EXPECT_EQ(QELFileCreate(0, (dir.path() + "/" + longName).c_str()), nullptr);  // refused
  QELFile* f = QELFileCreateWithRead(0, name.c_str());
  ASSERT_NE(f, nullptr);
  char copy[260];
  // The name is copied into the given buffer and that buffer is returned.
  EXPECT_STREQ(QELFileGetName(f, copy), name.c_str());
  EXPECT_STREQ(copy, name.c_str());
  EXPECT_EQ(f->writeError, 0u);
  QELFileSetTime(f, 0x01D00000);
  QELFileClose(f);
  f = QELFileOpen(0, name.c_str(), QELFileModeRead);
  EXPECT_NEAR(static_cast<double>(QELFileGetTime(f)), static_cast<double>(0x01D00000), 1.0);
  // The new file is empty, so a 32-bit read past its end gives 0.
  EXPECT_EQ(QELFileGet32(f), 0u);  // past the end: zero
  EXPECT_TRUE(QELFileAtEnd(f));
  QELFileClose(f);
  // Closed and null files do nothing.
  EXPECT_EQ(QELFileGetPos(nullptr), 0u);
  EXPECT_TRUE(QELFileAtEnd(nullptr));
  EXPECT_EQ(QELFileGetName(nullptr, nullptr), nullptr);

  std::string other = dir.File("m.bin");
  // The first argument is the new name and the second the existing file. 0 means renamed, 1 means
  // the file was not there, and 2 is the error for an existing target.
  EXPECT_EQ(QELFileRename(other.c_str(), name.c_str()), 0u);
  EXPECT_EQ(QELFileRename(other.c_str(), name.c_str()), 1u);
  EXPECT_EQ(QELFileErase(name.c_str()), 1u);
  vexatest::WriteFileBytes(name, "x", 1);
  EXPECT_EQ(QELFileRename(other.c_str(), name.c_str()), 2u);  // never replaces
  EXPECT_EQ(QELFileErase(dir.path().c_str()), 2u);            // a folder: another error
  EXPECT_EQ(QELFileErase(other.c_str()), 0u);
  EXPECT_EQ(QELFileErase(name.c_str()), 0u);
}

#ifdef __linux__
TEST(QELFile, ShortWriteSetsTheFlag) {
  // Every write to /dev/full fails for lack of space, while opening it works.
  QELFile* f = QELFileOpen(0, "/dev/full", QELFileModeReadWrite);
  ASSERT_NE(f, nullptr);
  const uint8_t bytes[10] = {};
  EXPECT_EQ(QELFilePut(f, bytes, 10), 10u);  // collected in the buffer
  EXPECT_EQ(f->writeError, 0u);
  QELFileFlush(f, 0);
  // The failure appears only once the buffer is flushed and the system write comes up short.
  EXPECT_EQ(f->writeError, 1u);
  std::vector<uint8_t> big(20000);
  QELFilePut(f, big.data(), 20000);  // carried on
  QELFileClose(f);
}
#endif

TEST(QELFile, LogStringAppends) {
  vexatest::TempDir dir;
  std::string name = dir.File("log.txt");
  // Each call adds to the end of the file, creating it on the first call.
  LogString(name.c_str(), "first\n");
  LogString(name.c_str(), "second\n");
  auto bytes = ReadAll(name);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first\nsecond\n");
  LogString(dir.File("no/such/dir.txt").c_str(), "x");  // gives up silently
}

}  // namespace
