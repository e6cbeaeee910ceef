#include "media/directshow/media_reader_filter.h"

#include <cstdint>

namespace vexa::ds {

// How often a streaming thread that waits for the reader looks at the
// flushing flag, so that no wait on it lasts past a flush.
constexpr uint32_t kStreamingPollMs = 50;
constexpr uint32_t kPausePollMs = 2;

MediaReaderFilter::~MediaReaderFilter() {
  DropSample();
}

int32_t MediaReaderFilter::AddAcceptedType(const MediaType* type) {
  if (!type) return kPointerError;
  plat::MutexLock lock(interfaceLock_);
  accepted_.push_back(*type);
  return kOk;
}

int32_t MediaReaderFilter::GetAcceptedType(int index, MediaType* type) {
  if (!type) return kPointerError;
  if (index < 0) return kInvalidArgument;
  plat::MutexLock lock(interfaceLock_);
  if (size_t(index) >= accepted_.size()) return kNoMoreItems;
  *type = accepted_[size_t(index)];
  if (type->format.empty()) type->formatType = kGuidNull;
  return kOk;
}

bool MediaReaderFilter::TypeMatches(const MediaType& accepted, const MediaType& offered) {
  // An entry with a format block stands only for that very object.
  if (!accepted.format.empty()) return &accepted == &offered;
  bool major = accepted.major == kGuidNull || accepted.major == offered.major;
  bool sub = accepted.subtype == kGuidNull || accepted.subtype == offered.subtype;
  return major && sub && accepted.formatType == offered.formatType;
}

int32_t MediaReaderFilter::CheckMediaType(const MediaType& type) {
  plat::MutexLock lock(interfaceLock_);
  for (const MediaType& a : accepted_) {
    if (a.major == kGuidNull) continue;
    if (TypeMatches(a, type)) return kOk;
  }
  return kTypeNotAccepted;
}

int32_t MediaReaderFilter::SetMediaType(const MediaType& type) {
  plat::MutexLock lock(interfaceLock_);
  connected_ = type;
  isConnected_ = true;
  typeChanged_.store(1);
  return kOk;
}

void MediaReaderFilter::BreakConnect() {
  plat::MutexLock lock(interfaceLock_);
  isConnected_ = false;
  connected_ = MediaType{};
}

bool MediaReaderFilter::Connected() {
  plat::MutexLock lock(interfaceLock_);
  return isConnected_;
}

bool MediaReaderFilter::ConnectedType(MediaType* type) {
  plat::MutexLock lock(interfaceLock_);
  *type = isConnected_ ? connected_ : MediaType{};
  return isConnected_;
}

int32_t MediaReaderFilter::GetConnectedType(MediaType* type) {
  if (!type) return kPointerError;
  if (!ConnectedType(type)) return kNotConnected;
  typeChanged_.store(0);
  return kOk;
}

void MediaReaderFilter::NewSegment(int64_t start, int64_t stop) {
  plat::MutexLock lock(interfaceLock_);
  segmentStart_ = start;
  segmentStop_ = stop;
}

int32_t MediaReaderFilter::GetSegment(int64_t* start, int64_t* stop) {
  if (!start || !stop) return kPointerError;
  plat::MutexLock lock(interfaceLock_);
  *start = segmentStart_;
  *stop = segmentStop_;
  return kOk;
}

void MediaReaderFilter::DropSample() {
  plat::MutexLock lock(sampleLock_);
  if (held_) held_->Release();
  held_ = nullptr;
}

bool MediaReaderFilter::Dropping() const {
  return flushing_.load() || upstreamFlushing_.load() || state_.load() == kStopped;
}

int32_t MediaReaderFilter::Receive(MediaSample* sample) {
  while (state_.load() == kPaused && !Dropping()) plat::SleepMs(kPausePollMs);
  return DoRenderSample(sample);
}

int32_t MediaReaderFilter::DoRenderSample(MediaSample* sample) {
  if (Dropping()) return kOk;  // dropped
  streamingWaiting_.store(1);
  // The reader may take its time between samples; a flush or a stop ends the
  // wait without it. The choice to leave is made under the sample lock, where a
  // flush looks at the waiting flag, so that a flush never waits for a thread
  // that has gone.
  for (;;) {
    if (sampleWanted_.Wait(kStreamingPollMs)) break;
    plat::MutexLock lock(sampleLock_);
    if (Dropping() && !sampleWanted_.Wait(0)) {
      streamingWaiting_.store(0);
      return kOk;
    }
    if (Dropping()) break;
  }
  {
    plat::MutexLock lock(sampleLock_);
    streamingWaiting_.store(0);
    if (held_) held_->Release();
    sample->AddRef();
    held_ = sample;
    // A change made before this sample belongs to it, not to the next.
    heldTypeChanged_ = typeChanged_.exchange(0);
  }
  sampleReady_.Set();
  return kOk;
}

int32_t MediaReaderFilter::GetNextSample(uint8_t** data, uint32_t* length, uint32_t* typeChanged,
                                         int64_t* start, int64_t* stop) {
  if (!data || !length || !typeChanged || !start || !stop) return kPointerError;
  DropSample();
  // A ready signal left from an end of stream or a flush answers nothing now.
  sampleReady_.Wait(0);
  if (!endOfStream_.load()) {
    sampleWanted_.Set();
    sampleReady_.Wait(waitLimit_.load());
  }
  *data = nullptr;
  *length = 0;
  *typeChanged = 0;
  *start = *stop = 0;
  plat::MutexLock lock(sampleLock_);
  if (held_) {
    int64_t segment, segmentEnd;
    GetSegment(&segment, &segmentEnd);
    int64_t s = 0, e = 0;
    held_->Times(&s, &e);
    *data = held_->Data();
    *length = held_->ActualLength();
    *start = s + segment;
    *stop = e + segment;
    *typeChanged = heldTypeChanged_;
    heldTypeChanged_ = 0;
  }
  return kOk;
}

void MediaReaderFilter::EndOfStream() {
  endOfStream_.store(1);
  sampleReady_.Set();
}

void MediaReaderFilter::Run() {
  endOfStream_.store(0);
  state_.store(kRunning);
  sampleReady_.Wait(0);
}

void MediaReaderFilter::ReleaseWaitingThread() {
  DropSample();
  bool waiting;
  {
    plat::MutexLock lock(sampleLock_);
    waiting = streamingWaiting_.load() != 0;
    if (waiting) sampleWanted_.Set();
  }
  if (waiting) {
    sampleReady_.Wait(waitLimit_.load());
    DropSample();
  }
}

int32_t MediaReaderFilter::SetFlushing(uint32_t flag) {
  flushing_.store(flag ? 1 : 0);
  if (flag) {
    ReleaseWaitingThread();
  } else {
    // The graph stands still around a flush: no request is pending now.
    sampleWanted_.Wait(0);
  }
  return kOk;
}

void MediaReaderFilter::Pause() {
  state_.store(kPaused);
}

void MediaReaderFilter::Inactive() {
  state_.store(kStopped);
  ReleaseWaitingThread();
}

void MediaReaderFilter::BeginFlush() {
  upstreamFlushing_.store(1);
  ReleaseWaitingThread();
}

void MediaReaderFilter::EndFlush() {
  upstreamFlushing_.store(0);
}

}  // namespace vexa::ds
