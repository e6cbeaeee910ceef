// The system's filter graph: COM in the multithreaded apartment, the source
// for the file, our sink, rendering through the capture graph builder, the
// seeking and control interfaces. Every failure raises HRChecker; every wait
// for a graph state has a limit.
#include <windows.h>
#include <dshow.h>

#include <cstring>
#include <vector>

#include "media/directshow/hr_checker.h"
#include "media/directshow/media_graph.h"
#include "media/directshow/reader_filter_win32.h"

namespace vexa::ds {
namespace {

// A state change is polled every kStatePollMs and given up after about kStateWaitMs.
constexpr DWORD kStateWaitMs = 10000;
constexpr DWORD kStatePollMs = 100;

// Nulls the pointer after releasing, so releasing the same member twice, as Release and then the
// destructor do, does nothing the second time.
template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Copies the 16 bytes of the Guid, as they lie in memory, into a Windows GUID.
GUID ToGuid(const Guid& g) {
  GUID r;
  std::memcpy(&r, &g, 16);
  return r;
}

// Only the first call in the process initialises COM, on whichever thread builds the first graph.
void InitialiseCom() {
  static bool done = false;  // the readers run on the caller's thread
  if (!done) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    done = true;
  }
}

// True when the pin offers a type of the major type.
bool PinOffers(IPin* pin, const GUID& major) {
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return false;
  bool found = false;
  AM_MEDIA_TYPE* t = nullptr;
  // Each enumerated type is freed, block and struct, before the next is fetched; the loop stops at
  // the first match.
  while (!found && types->Next(1, &t, nullptr) == S_OK) {
    found = t->majortype == major;
    FreeMediaType(t);
    CoTaskMemFree(t);
  }
  types->Release();
  return found;
}

// The pins of a filter in one direction.
std::vector<IPin*> Pins(IBaseFilter* filter, PIN_DIRECTION wanted) {
  std::vector<IPin*> pins;
  IEnumPins* e = nullptr;
  if (FAILED(filter->EnumPins(&e)) || !e) return pins;
  IPin* p = nullptr;
  // Each pin kept in the result holds the reference Next gave it and the caller releases it; pins
  // of the other direction are released here.
  while (e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == wanted)
      pins.push_back(p);
    else
      p->Release();
  }
  e->Release();
  return pins;
}

IBaseFilter* OwnerOf(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  return info.pFilter;  // one reference
}

// An unconnected output pin downstream of the filter that offers the major
// type (depth-bounded: graphs are small and never cyclic).
bool FindUnconnectedOutput(IBaseFilter* filter, const GUID& major, int depth) {
  bool found = false;
  // Every pin is released, so the loop runs on past a match only to release the rest.
  for (IPin* pin : Pins(filter, PINDIR_OUTPUT)) {
    IPin* peer = nullptr;
    if (!found) {
      // A connected pin is followed into the next filter while depth allows; depth 0, as Build
      // uses, looks only at the filter's own unconnected outputs.
      if (pin->ConnectedTo(&peer) == S_OK && peer) {
        if (IBaseFilter* next = OwnerOf(peer); next) {
          found = depth > 0 && FindUnconnectedOutput(next, major, depth - 1);
          next->Release();
        }
        peer->Release();
      } else {
        found = PinOffers(pin, major);
      }
    }
    pin->Release();
  }
  return found;
}

// The type of the first connection upstream of the filter whose major and
// format type match.
bool FindUpstreamType(IBaseFilter* filter, const GUID& major, const GUID& format, MediaType* out,
                      int depth) {
  bool found = false;
  for (IPin* pin : Pins(filter, PINDIR_INPUT)) {
    if (!found) {
      AM_MEDIA_TYPE t{};
      if (SUCCEEDED(pin->ConnectionMediaType(&t))) {
        // A pin's own connection type is checked before going upstream through it, so the search
        // is depth first, pin by pin.
        if (t.majortype == major && t.formattype == format) {
          *out = ToMediaType(t);
          found = true;
        }
        FreeMediaType(&t);
      }
      IPin* peer = nullptr;
      if (!found && depth > 0 && pin->ConnectedTo(&peer) == S_OK && peer) {
        if (IBaseFilter* up = OwnerOf(peer); up) {
          found = FindUpstreamType(up, major, format, out, depth - 1);
          up->Release();
        }
        peer->Release();
      }
    }
    pin->Release();
  }
  return found;
}

class Win32Graph final : public MediaGraph {
 public:
  // Release leaves every pointer null, so the destructor releases only what was not released
  // before.
  ~Win32Graph() override { Release(); }

  void Build(const char* fileName, const Guid& majorType,
             const std::vector<MediaType>& accepted) override {
    InitialiseCom();
    // A Check that throws here leaves the interfaces already obtained in the members, where
    // Release or the destructor frees them.
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                           reinterpret_cast<void**>(&graph_)));
    Check(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                           IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder_)));
    Check(builder_->SetFiltergraph(graph_));

    // With length -1 the count includes the terminator; 0 means the name could not be converted in
    // the ANSI code page.
    int n = MultiByteToWideChar(CP_ACP, 0, fileName, -1, nullptr, 0);
    if (n <= 0) throw HRChecker(E_INVALIDARG);
    std::vector<WCHAR> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, fileName, -1, wide.data(), n);
    Check(graph_->AddSourceFilter(wide.data(), L"Source", &source_));

    // core_ is the filter object inside sinkFilter_, reached without a reference of its own.
    Check(CreateMediaReaderFilter(int(accepted.size()), accepted.data(), &sinkFilter_, &core_));
    Check(graph_->AddFilter(sinkFilter_, L"Media Reader"));

    GUID major = ToGuid(majorType);
    // When the source itself has an unconnected output of the major type, rendering is limited to
    // that type; otherwise any stream is rendered, as for a source with one stream.
    bool typed = FindUnconnectedOutput(source_, major, 0);
    Check(builder_->RenderStream(nullptr, typed ? &major : nullptr, source_, nullptr, sinkFilter_));

    Check(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)));
    Check(graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event_)));
    Check(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_)));
    IMediaFilter* mediaFilter = nullptr;
    Check(graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter)));
    // Without a reference clock the sink is not held to presentation times; mediaFilter is
    // released before the Check so that a failure does not keep it.
    HRESULT hr = mediaFilter->SetSyncSource(nullptr);  // as fast as the reader pulls
    mediaFilter->Release();
    Check(hr);
  }

  // Valid only after Build has set core_.
  MediaReaderSink& Sink() override { return *core_; }

  bool IsFormatSupported(TimeFormat f) override {
    // Answers false, rather than throwing, before Build obtained the seeking interface.
    return seeking_ && seeking_->IsFormatSupported(Format(f)) == S_OK;
  }
  void SetTimeFormat(TimeFormat f) override { Check(seeking_->SetTimeFormat(Format(f))); }
  int64_t Duration() override {
    LONGLONG d = 0;
    Check(seeking_->GetDuration(&d));
    return d;
  }
  void Run() override { Wait(Control()->Run()); }
  void Pause() override { Wait(Control()->Pause()); }
  void Stop() override { Wait(Control()->Stop()); }
  void SetPosition(int64_t time) override {
    if (!seeking_) throw HRChecker(E_POINTER);
    LONGLONG t = time;
    // Only the current position moves; the stop position is left as it is.
    Check(seeking_->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning));
  }
  bool FindOutputPin(const Guid& majorType) override {
    return FindUnconnectedOutput(source_, ToGuid(majorType), 8);
  }
  bool FindMpegFormat(const Guid& majorType, const Guid& formatType, MediaType* type) override {
    return FindUpstreamType(sinkFilter_, ToGuid(majorType), ToGuid(formatType), type, 8);
  }
  // Sets every pointer to null; core_ is only forgotten, since sinkFilter_ holds its object.
  void Release() override {
    SafeRelease(source_);
    SafeRelease(seeking_);
    SafeRelease(event_);
    SafeRelease(control_);
    core_ = nullptr;
    SafeRelease(sinkFilter_);
    SafeRelease(graph_);
    SafeRelease(builder_);
  }

 private:
  // The control interface; a graph whose building failed before it has none.
  IMediaControl* Control() {
    if (!control_) throw HRChecker(E_POINTER);
    return control_;
  }
  static const GUID* Format(TimeFormat f) {
    return f == TimeFormat::kFrame ? &TIME_FORMAT_FRAME : &TIME_FORMAT_MEDIA_TIME;
  }
  // Waits for the state change, never without end.
  void Wait(HRESULT hr) {
    Check(hr);
    OAFilterState state;
    // Each GetState waits up to kStatePollMs; an intermediate state polls again until waited
    // reaches kStateWaitMs, about 101 polls. VFW_S_CANT_CUE, from a paused graph that cannot cue
    // data, counts as reached; any other result ends the loop and a failure throws.
    for (DWORD waited = 0;; waited += kStatePollMs) {
      hr = control_->GetState(kStatePollMs, &state);
      if (hr != VFW_S_STATE_INTERMEDIATE && hr != VFW_S_CANT_CUE) break;
      if (hr == VFW_S_CANT_CUE) return;
      if (waited >= kStateWaitMs) throw HRChecker(VFW_E_TIMEOUT);
    }
    Check(hr);
  }

  ICaptureGraphBuilder2* builder_ = nullptr;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEvent* event_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
  IBaseFilter* source_ = nullptr;
  IBaseFilter* sinkFilter_ = nullptr;
  MediaReaderFilter* core_ = nullptr;  // inside sinkFilter_
};

}  // namespace

// Each call makes a fresh, unbuilt graph; Build must run before any other operation.
std::unique_ptr<MediaGraph> MakePlatformGraph() {
  return std::make_unique<Win32Graph>();
}

}  // namespace vexa::ds
