/*
 * Graph handling shared by both readers: BuildGraph makes a graph through MakeGraph, keeps its
 * sink and, when media time is supported, reads the duration; RunGraph starts it. SeekTo and
 * Rewind flush the sink around the position change, NextSample pulls one sample and records its
 * times, and StopGraph tears everything down, also for a half-built graph.
 */
#include "media/directshow/media_reader.h"

#include "media/directshow/hr_checker.h"

namespace vexa::ds {

void MediaReader::BuildGraph(const char* fileName, const Guid& majorType,
                             const std::vector<MediaType>& accepted) {
  graph_ = MakeGraph();
  // Builds without a platform graph get null here, and the open fails with kNotImplemented.
  if (!graph_) throw HRChecker(kNotImplemented);
  graph_->Build(fileName, majorType, accepted);
  sink_ = &graph_->Sink();
  // Without media time, duration_ stays 0 and seekable_ is 0.
  if (graph_->IsFormatSupported(TimeFormat::kMediaTime)) {
    graph_->SetTimeFormat(TimeFormat::kMediaTime);
    duration_ = graph_->Duration();
    seekable_ = 1;
  } else {
    seekable_ = 0;
  }
}

void MediaReader::RunGraph() {
  graph_->Run();
}

void MediaReader::StopGraph() {
  if (!graph_) return;
  // Stopping must not throw: it runs on the way out of failures too.
  try {
    // Flushing first frees a streaming thread blocked in the sink, so Stop's wait for the stopped
    // state can complete.
    if (sink_) sink_->SetFlushing(1);
    graph_->Stop();
  } catch (const HRChecker&) {
  }
  graph_->Release();
  sink_ = nullptr;
  graph_.reset();
}

void MediaReader::RequireConnectedType(MediaType* type) {
  Check(sink_->GetConnectedType(type));
}

void MediaReader::SeekTo(int64_t time) {
  sink_->SetFlushing(1);
  // SeekTo pauses while Rewind stops the graph; both clear flushing before running again and reset
  // the sample times.
  graph_->Pause();
  graph_->SetPosition(time);
  sink_->SetFlushing(0);
  graph_->Run();
  sampleStart_ = sampleStop_ = 0;
}

void MediaReader::Rewind() {
  sink_->SetFlushing(1);
  graph_->Stop();
  graph_->SetPosition(0);
  sink_->SetFlushing(0);
  graph_->Run();
  sampleStart_ = sampleStop_ = 0;
}

bool MediaReader::FindOutputPin(const Guid& majorType) {
  return graph_->FindOutputPin(majorType);
}

bool MediaReader::FindMpegFormat(const Guid& majorType, const Guid& formatType, MediaType* type) {
  return graph_->FindMpegFormat(majorType, formatType, type);
}

bool MediaReader::NextSample(Sample* sample) {
  uint8_t* data = nullptr;
  uint32_t length = 0, changed = 0;
  int64_t start = 0, stop = 0;
  Check(sink_->GetNextSample(&data, &length, &changed, &start, &stop));
  *sample = {data, length, changed};
  // Null data marks the end of the stream or a wait that ran out; the last sample times are then
  // kept.
  if (!data) return false;
  sampleStart_ = start;
  sampleStop_ = stop;
  return true;
}

}  // namespace vexa::ds
