// A media sample as the sink holds it: counted references, its data and its
// stream times.
#pragma once
#include <cstdint>

#include "media/directshow/media_types.h"

namespace vexa::ds {

class MediaSample {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual uint8_t* Data() = 0;
  virtual uint32_t ActualLength() = 0;
  // false when the sample carries no times (they are then 0).
  virtual bool Times(int64_t* start, int64_t* stop) = 0;

 protected:
  ~MediaSample() = default;
};

// What the reader asks of the sink filter (its custom interface).
class MediaReaderSink {
 public:
  virtual int32_t AddAcceptedType(const MediaType* type) = 0;
  virtual int32_t GetConnectedType(MediaType* type) = 0;
  virtual int32_t GetNextSample(uint8_t** data, uint32_t* length, uint32_t* typeChanged,
                                int64_t* start, int64_t* stop) = 0;
  virtual int32_t GetSegment(int64_t* start, int64_t* stop) = 0;
  virtual int32_t SetFlushing(uint32_t flag) = 0;

 protected:
  ~MediaReaderSink() = default;
};

}  // namespace vexa::ds
