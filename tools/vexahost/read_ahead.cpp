#include "read_ahead.h"

namespace vexahost {

ReadAhead::ReadAhead(PictureSource* source, uint32_t count)
    : source_(source), count_(count), thread_(&ReadAhead::Run, this) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Buffer filled_ % kBuffers is free once the caller has moved past the
// picture kBuffers before it: taken_ counts the picture in use as taken, so
// the thread keeps out of it until the caller asks for the next one.
void ReadAhead::Run() {
  for (;;) {
    uint32_t slot;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return stopping_ || filled_ + 1 < taken_ + kBuffers; });
      if (stopping_ || filled_ == count_) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      slot = filled_ % kBuffers;
    }
    const bool read = source_->Next(buffers_[slot]);
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (read)
        ++filled_;
      else
        ended_ = true;
    }
    changed_.notify_all();
    if (!read) return;
  }
}

const std::vector<uint8_t>* ReadAhead::Next() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return filled_ > taken_ || ended_; });
  if (filled_ <= taken_) return nullptr;
  const uint32_t slot = taken_++ % kBuffers;
  changed_.notify_all();
  return &buffers_[slot];
}

}  // namespace vexahost
