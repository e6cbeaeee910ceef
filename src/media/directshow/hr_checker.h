// HRChecker: the exception the media reader raises for a failed graph call.
// Its open functions catch it; while reading it leaves to the callers' guards.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vexa::ds {

class HRChecker {
 public:
  explicit HRChecker(int32_t hr) : hr_(hr) {}
  HRChecker(HRChecker&& o) noexcept
      : hr_(o.hr_),
        text_(std::exchange(o.text_, nullptr)),
        detail_(std::exchange(o.detail_, nullptr)) {}
  HRChecker(const HRChecker&) = delete;
  HRChecker& operator=(const HRChecker&) = delete;
  ~HRChecker() {
    std::free(text_);
    std::free(detail_);
  }
  int32_t hr() const { return hr_; }

 private:
  int32_t hr_;
  char* text_ = nullptr;  // two owned buffers, null as built
  char* detail_ = nullptr;
};

// Raises HRChecker for a failing result.
inline void Check(int32_t hr) {
  if (hr < 0) throw HRChecker(hr);
}

}  // namespace vexa::ds
