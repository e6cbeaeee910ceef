// Reads a picture source's next pictures on a thread of their own, so that
// the reading and the conversion to BGRA run beside the compressor instead of
// between its frames.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host.h"

namespace vexahost {

class ReadAhead {
 public:
  // Reads up to count pictures of source, kBuffers ahead of the caller.
  ReadAhead(PictureSource* source, uint32_t count);
  ~ReadAhead();
  // The next picture, valid until the next call; null at the end or when a
  // read failed (the source's error says why).
  const std::vector<uint8_t>* Next();

 private:
  static constexpr uint32_t kBuffers = 3;
  void Run();

  PictureSource* source_;
  uint32_t count_;
  std::vector<uint8_t> buffers_[kBuffers];
  std::mutex lock_;
  std::condition_variable changed_;
  uint32_t filled_ = 0;    // pictures read so far (by the thread)
  uint32_t taken_ = 0;     // pictures given to the caller, the last one still in use
  bool ended_ = false;     // the thread read its last picture, or a read failed
  bool stopping_ = false;  // the caller is done
  std::thread thread_;
};

}  // namespace vexahost
