// The COM objects of the sink filter: the filter (IBaseFilter and
// IMediaReaderSink), its pin MediaReaderPin (IPin and IMemInputPin) and the
// two small enumerators the graph asks for. The hand-over itself is the
// portable core's.
#include "media/directshow/reader_filter_win32.h"

#include <atomic>
#include <cstring>
#include <new>

#include "media/directshow/com_object_win32.h"

namespace vexa::ds {

// The format bytes are copied into the owned vector, so the caller may free the platform type
// afterwards; pUnk is not carried over.
MediaType ToMediaType(const AM_MEDIA_TYPE& t) {
  MediaType m;
  std::memcpy(&m.major, &t.majortype, 16);
  std::memcpy(&m.subtype, &t.subtype, 16);
  m.fixedSizeSamples = t.bFixedSizeSamples;
  m.temporalCompression = t.bTemporalCompression;
  m.sampleSize = t.lSampleSize;
  std::memcpy(&m.formatType, &t.formattype, 16);
  if (t.pbFormat && t.cbFormat) m.format.assign(t.pbFormat, t.pbFormat + t.cbFormat);
  return m;
}

HRESULT FromMediaType(const MediaType& m, AM_MEDIA_TYPE* t) {
  // Zeroing first leaves pUnk null and cbFormat 0 when there is no format block, so FreeMediaType
  // on the result is sound.
  std::memset(t, 0, sizeof *t);
  std::memcpy(&t->majortype, &m.major, 16);
  std::memcpy(&t->subtype, &m.subtype, 16);
  t->bFixedSizeSamples = m.fixedSizeSamples;
  t->bTemporalCompression = m.temporalCompression;
  t->lSampleSize = m.sampleSize;
  std::memcpy(&t->formattype, &m.formatType, 16);
  if (!m.format.empty()) {
    // Allocated with the COM task allocator, so that the caller frees it as a platform media type;
    // on failure pbFormat stays null.
    t->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(m.format.size()));
    if (!t->pbFormat) return E_OUTOFMEMORY;
    std::memcpy(t->pbFormat, m.format.data(), m.format.size());
    t->cbFormat = ULONG(m.format.size());
  }
  return S_OK;
}

// Frees only what the type points to, not the structure itself, and nulls the fields so that a
// second call does nothing.
void FreeMediaType(AM_MEDIA_TYPE* t) {
  if (t->pbFormat) CoTaskMemFree(t->pbFormat);
  if (t->pUnk) t->pUnk->Release();
  t->pbFormat = nullptr;
  t->pUnk = nullptr;
  t->cbFormat = 0;
}

namespace {

// A platform sample as the core holds it.
class ComSample final : public MediaSample {
 public:
  // Takes one platform reference for its whole life; its own count starts at 1, which belongs to
  // the creator.
  explicit ComSample(IMediaSample* s) : sample_(s) { sample_->AddRef(); }
  void AddRef() override { refs_.fetch_add(1); }
  void Release() override {
    // The last Release drops the platform sample and deletes this wrapper.
    if (refs_.fetch_sub(1) == 1) {
      sample_->Release();
      delete this;
    }
  }
  uint8_t* Data() override {
    BYTE* p = nullptr;
    // A pointer the platform fails to give is reported as null.
    return SUCCEEDED(sample_->GetPointer(&p)) ? p : nullptr;
  }
  uint32_t ActualLength() override {
    long n = sample_->GetActualDataLength();
    // A negative length is reported as 0.
    return n > 0 ? uint32_t(n) : 0;
  }
  bool Times(int64_t* start, int64_t* stop) override {
    REFERENCE_TIME a = 0, b = 0;
    HRESULT hr = sample_->GetTime(&a, &b);
    *start = SUCCEEDED(hr) ? a : 0;
    *stop = hr == S_OK ? b : *start;
    return SUCCEEDED(hr);
  }

 private:
  // A private destructor means only Release can destroy the wrapper.
  ~ComSample() = default;
  IMediaSample* sample_;
  std::atomic<long> refs_{1};
};

// Declared ahead because the pin keeps a pointer to its filter.
class ReaderFilter;

// The filter holds the pin as a member, so one count covers both objects.
class MediaReaderPin final : public ComObject<MediaReaderPin, IPin, IMemInputPin> {
 public:
  explicit MediaReaderPin(ReaderFilter* filter) : filter_(filter) {}
  ~MediaReaderPin() {
    if (peer_) peer_->Release();
  }

  // IUnknown: the pin lives as long as its filter and counts on the filter's count.
  void* Find(REFIID iid) {
    // IUnknown maps to IPin, so every query from the pin gives the same identity.
    if (iid == IID_IUnknown || iid == IID_IPin) return static_cast<IPin*>(this);
    if (iid == IID_IMemInputPin) return static_cast<IMemInputPin*>(this);
    return nullptr;
  }
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPin
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override {
    if (!dir) return E_POINTER;
    *dir = PINDIR_INPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  // Any allocator is accepted, since samples are only read and never written.
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }  // the streaming thread may block here

 private:
  // Not counted: the pin is a member of this filter and cannot outlive it.
  ReaderFilter* filter_;
  IPin* peer_ = nullptr;  // guarded by the filter's lock
};

class ReaderFilter final : public ComObject<ReaderFilter, IBaseFilter, IMediaReaderSink> {
 public:
  // The pin is built with this filter and the lock is set up before either can be called.
  ReaderFilter() : pin_(this) { InitializeCriticalSection(&lock_); }
  ~ReaderFilter() { DeleteCriticalSection(&lock_); }

  // IUnknown
  void* Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter ||
        iid == IID_IBaseFilter)
      return static_cast<IBaseFilter*>(this);
    if (iid == kMediaReaderSinkIid) return static_cast<IMediaReaderSink*>(this);
    return nullptr;
  }

  // IPersist, IMediaFilter, IBaseFilter
  STDMETHODIMP GetClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = kMediaReaderFilterClsid;
    return S_OK;
  }
  STDMETHODIMP Stop() override {
    // The core is made inactive first, so a streaming thread waiting at the pin is freed before
    // the state reads stopped.
    core.Inactive();
    state_ = State_Stopped;
    return S_OK;
  }
  STDMETHODIMP Pause() override {
    // While paused, samples arriving at the pin wait for Run, a flush or a stop.
    core.Pause();
    state_ = State_Paused;
    return S_OK;
  }
  STDMETHODIMP Run(REFERENCE_TIME) override {
    core.Run();  // clears the end of stream
    state_ = State_Running;
    return S_OK;
  }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    if (!clock) return E_POINTER;
    *clock = nullptr;
    return S_OK;
  }
  STDMETHODIMP EnumPins(IEnumPins** out) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
    if (!id || !pin) return E_POINTER;
    // The one pin answers only to the id "Input"; the comma expression clears *pin and returns
    // VFW_E_NOT_FOUND.
    if (lstrcmpW(id, L"Input") != 0) return *pin = nullptr, VFW_E_NOT_FOUND;
    *pin = static_cast<IPin*>(&pin_);
    // The pin's AddRef counts on the filter, so the filter lives while the caller holds the pin.
    pin_.AddRef();
    return S_OK;
  }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (!info) return E_POINTER;
    // The name is truncated to MAX_FILTER_NAME, and the graph is counted for the caller, as the
    // interface requires.
    lstrcpynW(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    graph_ = graph;  // not counted: the graph owns the filter
    // A null name, as when leaving the graph, leaves the stored name empty.
    name_[0] = 0;
    if (name) lstrcpynW(name_, name, MAX_FILTER_NAME);
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  // IMediaReaderSink
  STDMETHODIMP AddAcceptedType(const AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    // Converting first gives the core its own copy of the format bytes; the caller still owns the
    // type it passed.
    MediaType m = ToMediaType(*type);
    return core.AddAcceptedType(&m);
  }
  STDMETHODIMP GetConnectedType(AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    MediaType m;
    HRESULT hr = core.GetConnectedType(&m);
    if (FAILED(hr)) return hr;
    // The format block is allocated for the caller, who must free it.
    return FromMediaType(m, type);
  }
  STDMETHODIMP GetNextSample(BYTE** data, LONG* length, BOOL* changed, REFERENCE_TIME* start,
                             REFERENCE_TIME* stop) override {
    // Every out pointer is required, even when the caller needs only the data.
    if (!data || !length || !changed || !start || !stop) return E_POINTER;
    uint32_t n = 0, c = 0;
    int64_t a = 0, b = 0;
    // The locals start at 0, so the outputs are written with zeros or the core's values, even on
    // failure.
    HRESULT hr = core.GetNextSample(data, &n, &c, &a, &b);
    *length = LONG(n);
    *changed = c;
    *start = a;
    *stop = b;
    return hr;
  }
  STDMETHODIMP GetSegment(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (!start || !stop) return E_POINTER;
    int64_t a = 0, b = 0;
    HRESULT hr = core.GetSegment(&a, &b);
    *start = a;
    *stop = b;
    return hr;
  }
  // Any nonzero BOOL is passed to the core as 1.
  STDMETHODIMP SetFlushing(BOOL flag) override { return core.SetFlushing(flag ? 1 : 0); }

  // The end of the stream also goes to the graph's event queue.
  void NotifyComplete() {
    // Without a graph, the end of the stream reaches only the core.
    if (!graph_) return;
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph_->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      // EC_COMPLETE carries this filter as its second parameter, so the graph can tell which
      // renderer finished.
      sink->Notify(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(this)));
      sink->Release();
    }
  }

  CRITICAL_SECTION lock_;  // the filter's interface lock: the pin's peer
  // Public because the pin, the type enumerator and CreateMediaReaderFilter reach the core
  // directly.
  MediaReaderFilter core;

 private:
  MediaReaderPin pin_;
  IFilterGraph* graph_ = nullptr;
  WCHAR name_[MAX_FILTER_NAME] = {};
  // Set after each core call, so GetState reports the last transition requested.
  FILTER_STATE state_ = State_Stopped;
};

// IEnumPins over the one pin.
class PinEnum final : public ComObject<PinEnum, IEnumPins> {
 public:
  // at_ is 0 before the one pin and 1 after it; a clone keeps the position.
  PinEnum(IPin* pin, ULONG at) : pin_(pin), at_(at) { pin_->AddRef(); }
  ~PinEnum() { pin_->Release(); }
  void* Find(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IEnumPins ? static_cast<IEnumPins*>(this) : nullptr;
  }
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins) return E_POINTER;
    ULONG got = 0;
    // At most one pin is ever returned: Next(3) at position 0 fills one slot and returns S_FALSE.
    if (count > 0 && at_ == 0) {
      pins[0] = pin_;
      pin_->AddRef();
      got = 1;
      at_ = 1;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // The position stays at 1 however large count is.
    at_ = at_ + count > 1 ? 1 : at_ + count;
    return at_ == 1 && count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) PinEnum(pin_, at_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  IPin* pin_;
  ULONG at_;
};

// IEnumMediaTypes over the accepted types.
class TypeEnum final : public ComObject<TypeEnum, IEnumMediaTypes> {
 public:
  // Holds a filter reference, so the core answering GetAcceptedType stays alive while the
  // enumerator exists.
  TypeEnum(ReaderFilter* filter, int at) : filter_(filter), at_(at) { filter_->AddRef(); }
  ~TypeEnum() { filter_->Release(); }
  void* Find(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IEnumMediaTypes ? static_cast<IEnumMediaTypes*>(this)
                                                             : nullptr;
  }
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (!types) return E_POINTER;
    ULONG got = 0;
    while (got < count) {
      MediaType m;
      // Stops at the first index the core rejects; at_ advances only after a type is handed out,
      // so a failed allocation leaves the position on that type.
      if (filter_->core.GetAcceptedType(at_, &m) != kOk) break;
      auto* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (!t) break;
      if (FAILED(FromMediaType(m, t))) {
        // Only the structure is freed here, since FromMediaType left no format block on failure.
        CoTaskMemFree(t);
        break;
      }
      types[got++] = t;
      ++at_;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    at_ += int(count);
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) TypeEnum(filter_, at_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ReaderFilter* filter_;
  int at_;
};

// Both calls return the filter's count, since the pin has no count of its own.
STDMETHODIMP_(ULONG) MediaReaderPin::AddRef() {
  return filter_->AddRef();
}
STDMETHODIMP_(ULONG) MediaReaderPin::Release() {
  return filter_->Release();
}

STDMETHODIMP MediaReaderPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  // Under the filter's lock, so a connect and a disconnect cannot interleave on peer_.
  EnterCriticalSection(&filter_->lock_);
  HRESULT hr = VFW_E_ALREADY_CONNECTED;
  if (!peer_) {
    MediaType m = ToMediaType(*type);
    // Any result other than S_OK, success codes included, leaves the pin unconnected and is
    // returned as it is.
    hr = filter_->core.CheckMediaType(m);
    if (hr == S_OK) {
      peer_ = connector;
      peer_->AddRef();
      // The type is set only after the peer is stored and counted, so the core sees a connected
      // type only for an accepted connection.
      filter_->core.SetMediaType(m);
    }
  }
  LeaveCriticalSection(&filter_->lock_);
  return hr;
}

STDMETHODIMP MediaReaderPin::Disconnect() {
  EnterCriticalSection(&filter_->lock_);
  // S_FALSE tells the caller there was nothing to disconnect.
  HRESULT hr = S_FALSE;
  if (peer_) {
    peer_->Release();
    peer_ = nullptr;
    filter_->core.BreakConnect();
    hr = S_OK;
  }
  LeaveCriticalSection(&filter_->lock_);
  return hr;
}

STDMETHODIMP MediaReaderPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  EnterCriticalSection(&filter_->lock_);
  *pin = peer_;
  // The caller gets a counted reference to the peer and must release it.
  if (peer_) peer_->AddRef();
  LeaveCriticalSection(&filter_->lock_);
  return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP MediaReaderPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // Answered from the core without the filter's lock, so that graph calls made
  // while the streaming thread waits here never block on it.
  MediaType m;
  if (!filter_->core.ConnectedType(&m)) {
    // Zeroed, so that a caller freeing the type afterwards finds nothing to free.
    std::memset(type, 0, sizeof *type);
    return VFW_E_NOT_CONNECTED;
  }
  return FromMediaType(m, type);
}

STDMETHODIMP MediaReaderPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(filter_);
  // PIN_INFO carries a counted filter, which the caller releases.
  filter_->AddRef();
  info->dir = PINDIR_INPUT;
  lstrcpynW(info->achName, L"Input", MAX_PIN_NAME);
  return S_OK;
}

STDMETHODIMP MediaReaderPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof L"Input"));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, L"Input", sizeof L"Input");
  return S_OK;
}

STDMETHODIMP MediaReaderPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // Any result the core gives other than kOk is reported as S_FALSE, not as an error.
  return filter_->core.CheckMediaType(ToMediaType(*type)) == kOk ? S_OK : S_FALSE;
}

STDMETHODIMP MediaReaderPin::EnumMediaTypes(IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) TypeEnum(filter_, 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP MediaReaderPin::EndOfStream() {
  // The core is told first, so the reader waiting for a sample can see the end before the graph
  // hears of it.
  filter_->core.EndOfStream();
  filter_->NotifyComplete();
  return S_OK;
}

STDMETHODIMP MediaReaderPin::BeginFlush() {
  filter_->core.BeginFlush();
  return S_OK;
}

STDMETHODIMP MediaReaderPin::EndFlush() {
  filter_->core.EndFlush();
  return S_OK;
}

STDMETHODIMP MediaReaderPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double) {
  filter_->core.NewSegment(start, stop);
  return S_OK;
}

STDMETHODIMP MediaReaderPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // A changed type travels with the sample.
  AM_MEDIA_TYPE* changed = nullptr;
  // A sample carrying a new type is checked before the hand-over; a rejected type is refused
  // without passing the sample on.
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    MediaType m = ToMediaType(*changed);
    FreeMediaType(changed);
    // GetMediaType allocated both the format block and the structure, so the structure is freed
    // after FreeMediaType.
    CoTaskMemFree(changed);
    if (filter_->core.CheckMediaType(m) != kOk) return VFW_E_TYPE_NOT_ACCEPTED;
    filter_->core.SetMediaType(m);
  }
  auto* held = new (std::nothrow) ComSample(sample);
  if (!held) return E_OUTOFMEMORY;
  // May block on the streaming thread until the reader takes the sample, or until a flush or stop
  // frees it.
  HRESULT hr = filter_->core.Receive(held);
  // Drops only the pin's own reference; the platform sample is released once the last reference
  // goes.
  held->Release();
  return hr;
}

STDMETHODIMP MediaReaderPin::ReceiveMultiple(IMediaSample** samples, long count, long* done) {
  if (!samples || !done) return E_POINTER;
  HRESULT hr = S_OK;
  // Samples go through Receive one by one, and the loop stops after the first result other than
  // S_OK.
  for (*done = 0; *done < count && hr == S_OK; ++*done) hr = Receive(samples[*done]);
  return hr;
}

STDMETHODIMP ReaderFilter::EnumPins(IEnumPins** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) PinEnum(static_cast<IPin*>(&pin_), 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Creates the filter, registers the given accepted types in order and returns both the filter and
// a pointer to its core; a count of 0 registers none.
HRESULT CreateMediaReaderFilter(int count, const MediaType* types, IBaseFilter** filter,
                                MediaReaderFilter** core) {
  if (!filter || !core) return E_POINTER;
  *filter = nullptr;
  auto* f = new (std::nothrow) ReaderFilter;
  if (!f) return E_OUTOFMEMORY;
  for (int i = 0; i < count; ++i) {
    HRESULT hr = f->core.AddAcceptedType(&types[i]);
    if (FAILED(hr)) {
      // On a rejected type the one reference held here is dropped and the error is returned, with
      // *filter left null.
      f->Release();
      return hr;
    }
  }
  *filter = static_cast<IBaseFilter*>(f);
  *core = &f->core;
  return S_OK;
}

}  // namespace vexa::ds
