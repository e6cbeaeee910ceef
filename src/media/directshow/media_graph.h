// The media graph a reader drives: the platform's filter graph with the
// source for the file and our sink at its end. Every operation raises
// HRChecker on failure; every wait for a state has a time limit.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/directshow/media_reader_filter.h"
#include "media/directshow/media_types.h"

namespace vexa::ds {

enum class TimeFormat { kMediaTime, kFrame };

class MediaGraph {
 public:
  virtual ~MediaGraph() = default;
  // Makes the graph, adds the file's source ("Source") and a sink accepting
  // the types ("Media Reader"), renders the source's stream of the major type
  // (or its only stream) into the sink and takes away the reference clock.
  virtual void Build(const char* fileName, const Guid& majorType,
                     const std::vector<MediaType>& accepted) = 0;
  virtual MediaReaderSink& Sink() = 0;
  virtual bool IsFormatSupported(TimeFormat format) = 0;
  virtual void SetTimeFormat(TimeFormat format) = 0;
  virtual int64_t Duration() = 0;  // in the current time format
  virtual void Run() = 0;          // each waits until the state is reached
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void SetPosition(int64_t time) = 0;  // absolute, current position only
  // An unconnected output pin downstream of the source offers the major type.
  virtual bool FindOutputPin(const Guid& majorType) = 0;
  // The type of the first connection upstream of the sink whose major and
  // format type match.
  virtual bool FindMpegFormat(const Guid& majorType, const Guid& formatType, MediaType* type) = 0;
  // Releases every interface of the graph (the graph is stopped).
  virtual void Release() = 0;
};

// The graphs the readers make: the platform's, or a test's.
using MediaGraphFactory = std::unique_ptr<MediaGraph> (*)();
std::unique_ptr<MediaGraph> MakePlatformGraph();
std::unique_ptr<MediaGraph> MakeGraph();
void SetGraphFactory(MediaGraphFactory factory);  // null: the platform's

}  // namespace vexa::ds
