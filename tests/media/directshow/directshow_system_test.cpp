// The DirectShow reader on the system's filter graph: an uncompressed AVI and
// a WAV written by our own writers come back frame for frame and sample for
// sample. QuickTime is not installed: its readers report that cleanly.
#include <windows.h>
#include <dshow.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "avi_clip.h"
#include "media/avi/avi.h"
#include "media/directshow/directshow.h"
#include "media/directshow/reader_filter_win32.h"
#include "media/quicktime/quicktime.h"
#include "platform/thread.h"
#include "temp_dir.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A PCM WAV file: RIFF 'WAVE' with 'fmt ' and 'data'.
std::vector<uint8_t> WaveFile(uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, uint32_t(4 + 8 + 16 + 8 + data.size()));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);
  Put16(b, uint16_t(channels * bits / 8));
  Put16(b, bits);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Whether the system's graph can play the file at all (its parsers for AVI and
// WAV may need platform plugins that a machine lacks).
bool SystemCanPlay(const std::string& name) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IGraphBuilder* graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))))
    return false;
  std::wstring wide(name.begin(), name.end());
  bool ok = SUCCEEDED(graph->RenderFile(wide.c_str(), nullptr));
  graph->Release();
  return ok;
}

TEST(DirectShowSystem, ReadsAnUncompressedAviFrameForFrame) {
  vexatest::TempDir dir;
  std::string name = dir.File("clip.avi");
  vexatest::AviClip clip = vexatest::MakeAviClip(32, 16, 24, 6, 0);
  vexa::avi::AviSelectBackend(vexa::avi::AviRiffBackend());
  ASSERT_EQ(vexatest::WriteAviClip(name, clip), "");
  ASSERT_EQ(vexatest::CompareAviClip(name, clip), "");  // what the AVI layer reads
  vexa::avi::AviSelectBackend(nullptr);
  if (!SystemCanPlay(name)) {
    EXPECT_EQ(DSFileOpen(name.c_str()), nullptr);  // fails cleanly
    GTEST_SKIP() << "the system's filter graph cannot play AVI files on this machine";
  }

  DSFile* f = DSFileOpen(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 32u);
  EXPECT_EQ(f->height, 16u);
  EXPECT_EQ(f->bits, 24u);
  EXPECT_EQ(f->pitch, 96u);
  EXPECT_EQ(f->frameCount, 6u);
  EXPECT_EQ(f->hasAudio, 0u);
  uint64_t rate = uint64_t(f->rateNumerator) * 1 / f->rateDenominator;
  EXPECT_EQ(rate, 25u);
  auto expectFrame = [&](uint32_t i) {
    SCOPED_TRACE(i);
    f->nextFrame = i;
    DSFileGet(f);
    ASSERT_NE(f->frame, nullptr);
    ASSERT_EQ(clip.pixels[i].size(), size_t(f->pitch) * f->height);
    EXPECT_EQ(std::memcmp(f->frame, clip.pixels[i].data(), clip.pixels[i].size()), 0);
  };
  for (uint32_t i = 0; i < 6; ++i) expectFrame(i);
  expectFrame(2);  // back: a seek
  expectFrame(0);  // back to the start: a rewind
  expectFrame(5);
  f->nextFrame = 9;  // past the end: the last frame stays
  EXPECT_EQ(DSFileGet(f), 0u);
  EXPECT_EQ(std::memcmp(f->frame, clip.pixels[5].data(), clip.pixels[5].size()), 0);
  DSFileClose(f);
}

TEST(DirectShowSystem, ReadsAWaveFileSampleForSample) {
  vexatest::TempDir dir;
  std::string name = dir.File("tone.wav");
  std::vector<uint8_t> pcm(22050 * 2);
  for (size_t i = 0; i < pcm.size(); i += 2) {
    int16_t v = int16_t((i * 37) % 20000 - 10000);
    std::memcpy(&pcm[i], &v, 2);
  }
  std::vector<uint8_t> file = WaveFile(1, 22050, 16, pcm);
  ASSERT_TRUE(vexatest::WriteFileBytes(name, file.data(), file.size()));
  if (!SystemCanPlay(name)) {
    EXPECT_EQ(DSSFileOpen(name.c_str(), 0), nullptr);  // fails cleanly
    GTEST_SKIP() << "the system's filter graph cannot play WAV files on this machine";
  }

  DSSFile* s = DSSFileOpen(name.c_str(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rate, 22050u);
  EXPECT_EQ(s->bits, 16u);
  EXPECT_EQ(s->channels, 1u);
  EXPECT_EQ(s->totalBytes, pcm.size());
  std::vector<uint8_t> got(pcm.size() + 1000, 0xEE);
  uint32_t n = DSSFileGet(s, got.data(), uint32_t(got.size()));
  EXPECT_EQ(n, pcm.size());
  EXPECT_EQ(std::memcmp(got.data(), pcm.data(), pcm.size()), 0);
  DSSFileReset(s);
  EXPECT_EQ(DSSFileGet(s, got.data(), 100), 100u);
  EXPECT_EQ(std::memcmp(got.data(), pcm.data(), 100), 0);
  DSSFileClose(s);
}

TEST(DirectShowSystem, MissingOrUnplayableFilesGiveNull) {
  vexatest::TempDir dir;
  EXPECT_EQ(DSFileOpen(dir.File("none.avi").c_str()), nullptr);
  std::string junk = dir.File("junk.avi");
  const char bytes[] = "not a movie at all, just text";
  ASSERT_TRUE(vexatest::WriteFileBytes(junk, bytes, sizeof bytes));
  EXPECT_EQ(DSFileOpen(junk.c_str()), nullptr);
  EXPECT_EQ(DSSFileOpen(junk.c_str(), 0), nullptr);
}

TEST(QuickTimeSystem, NotInstalledOpensGiveNull) {
  EXPECT_EQ(QTFileOpen("C:\\movie.mov", 0, 0, nullptr), nullptr);
  EXPECT_EQ(QTSFileOpen("C:\\movie.mov", 0, nullptr), nullptr);
  QELQTShutdown();
}

}  // namespace

namespace {

using vexa::ds::CreateMediaReaderFilter;
using vexa::ds::IMediaReaderSink;
using vexa::ds::MediaReaderFilter;

// The count an object's AddRef reports, with the reference given back.
ULONG CountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// The sink filter's COM objects answer as COM asks: every interface of an
// object gives the same IUnknown, an interface it lacks gives E_NOINTERFACE
// and null, each answer holds one reference, the pin counts on its filter and
// the enumerators hold what they enumerate until their last release.
TEST(DirectShowSystem, SinkFilterObjectsFollowTheIUnknownRules) {
  std::vector<vexa::ds::MediaType> accepted = vexa::ds::AcceptedSoundTypes();
  IBaseFilter* filter = nullptr;
  MediaReaderFilter* core = nullptr;
  ASSERT_EQ(CreateMediaReaderFilter(int(accepted.size()), accepted.data(), &filter, &core), S_OK);
  EXPECT_EQ(CountOf(filter), 1u);

  // The identity of each object, whichever of its interfaces is asked.
  auto identity = [](IUnknown* object) {
    IUnknown* unknown = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    if (unknown) unknown->Release();
    return unknown;
  };
  IMediaReaderSink* sink = nullptr;
  ASSERT_EQ(filter->QueryInterface(vexa::ds::kMediaReaderSinkIid, reinterpret_cast<void**>(&sink)),
            S_OK);
  EXPECT_EQ(CountOf(filter), 2u);
  EXPECT_EQ(identity(sink), identity(filter));
  for (const GUID& iid : {IID_IPersist, IID_IMediaFilter, IID_IBaseFilter}) {
    IUnknown* same = nullptr;
    ASSERT_EQ(sink->QueryInterface(iid, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same, static_cast<IUnknown*>(filter));
    same->Release();
  }
  void* none = &none;
  EXPECT_EQ(filter->QueryInterface(IID_IPin, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(filter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  sink->Release();

  // The pin: its own identity, counted on the filter.
  IPin* pin = nullptr;
  ASSERT_EQ(filter->FindPin(L"Input", &pin), S_OK);
  EXPECT_EQ(CountOf(filter), 2u);
  IMemInputPin* input = nullptr;
  ASSERT_EQ(pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)), S_OK);
  EXPECT_EQ(CountOf(filter), 3u);
  EXPECT_EQ(identity(input), identity(pin));
  EXPECT_NE(identity(pin), identity(filter));
  none = &none;
  EXPECT_EQ(input->QueryInterface(IID_IBaseFilter, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  input->Release();

  // The enumerators: each its own count, holding the pin (and so the filter).
  IEnumPins* pins = nullptr;
  ASSERT_EQ(filter->EnumPins(&pins), S_OK);
  EXPECT_EQ(CountOf(filter), 3u);
  IEnumPins* clone = nullptr;
  ASSERT_EQ(pins->Clone(&clone), S_OK);
  IUnknown* asUnknown = nullptr;
  ASSERT_EQ(clone->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asUnknown)), S_OK);
  EXPECT_EQ(asUnknown, static_cast<IUnknown*>(clone));
  EXPECT_EQ(asUnknown->Release(), 1u);
  EXPECT_EQ(clone->Release(), 0u);
  none = &none;
  EXPECT_EQ(pins->QueryInterface(IID_IEnumMediaTypes, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(pins->Release(), 0u);
  EXPECT_EQ(CountOf(filter), 2u);

  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(pin->EnumMediaTypes(&types), S_OK);
  EXPECT_EQ(CountOf(filter), 3u);
  IEnumMediaTypes* sameTypes = nullptr;
  ASSERT_EQ(types->QueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(&sameTypes)), S_OK);
  EXPECT_EQ(sameTypes, types);
  EXPECT_EQ(sameTypes->Release(), 1u);
  EXPECT_EQ(types->Release(), 0u);
  EXPECT_EQ(CountOf(filter), 2u);

  EXPECT_EQ(pin->Release(), 1u);
  EXPECT_EQ(filter->Release(), 0u);
}

// Our sink filter joined to a real filter graph, fed by hand through its pin
// with samples from the system's memory allocator.
TEST(DirectShowSystem, SinkFilterInARealGraph) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::vector<vexa::ds::MediaType> accepted = vexa::ds::AcceptedSoundTypes();
  IBaseFilter* filter = nullptr;
  MediaReaderFilter* core = nullptr;
  ASSERT_EQ(CreateMediaReaderFilter(int(accepted.size()), accepted.data(), &filter, &core), S_OK);
  IMediaReaderSink* sink = nullptr;
  ASSERT_EQ(filter->QueryInterface(vexa::ds::kMediaReaderSinkIid, reinterpret_cast<void**>(&sink)),
            S_OK);
  CLSID id;
  EXPECT_EQ(filter->GetClassID(&id), S_OK);
  EXPECT_TRUE(id == vexa::ds::kMediaReaderFilterClsid);

  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  ASSERT_EQ(graph->AddFilter(filter, L"Media Reader"), S_OK);
  IPin* pin = nullptr;
  ASSERT_EQ(filter->FindPin(L"Input", &pin), S_OK);
  IMemInputPin* input = nullptr;
  ASSERT_EQ(pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)), S_OK);
  EXPECT_EQ(input->ReceiveCanBlock(), S_OK);

  // A type outside the list is refused; PCM is taken.
  AM_MEDIA_TYPE video{};
  video.majortype = MEDIATYPE_Video;
  video.subtype = MEDIASUBTYPE_RGB24;
  video.formattype = FORMAT_VideoInfo;
  EXPECT_EQ(pin->QueryAccept(&video), S_FALSE);
  std::vector<uint8_t> wave(18, 0);
  uint16_t one = 1, bits = 16;
  uint32_t rate = 8000;
  std::memcpy(&wave[0], &one, 2);
  std::memcpy(&wave[2], &one, 2);
  std::memcpy(&wave[4], &rate, 4);
  std::memcpy(&wave[14], &bits, 2);
  AM_MEDIA_TYPE pcm{};
  pcm.majortype = MEDIATYPE_Audio;
  pcm.subtype = MEDIASUBTYPE_PCM;
  pcm.formattype = FORMAT_WaveFormatEx;
  pcm.bFixedSizeSamples = TRUE;
  pcm.lSampleSize = 1;
  pcm.cbFormat = ULONG(wave.size());
  pcm.pbFormat = wave.data();
  // Any output pin object will do as the peer: our own pin.
  ASSERT_EQ(pin->ReceiveConnection(pin, &pcm), S_OK);
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(sink->GetConnectedType(&connected), S_OK);
  EXPECT_EQ(connected.cbFormat, 18u);
  vexa::ds::FreeMediaType(&connected);

  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IMemAllocator, reinterpret_cast<void**>(&allocator)),
            S_OK);
  ALLOCATOR_PROPERTIES want{2, 64, 1, 0}, got{};
  ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);

  // The filter's own state calls (the graph would run them, but our pin's peer
  // here is itself, which a graph cannot sort).
  ASSERT_EQ(filter->Pause(), S_OK);
  ASSERT_EQ(filter->Run(0), S_OK);

  struct Feed {
    IMemInputPin* input;
    IPin* pin;
    IMemAllocator* allocator;
  } feed{input, pin, allocator};
  plat::Thread* streaming = plat::ThreadCreate(
      [](void* p) {
        auto* f = static_cast<Feed*>(p);
        for (int i = 0; i < 3; ++i) {
          IMediaSample* s = nullptr;
          if (FAILED(f->allocator->GetBuffer(&s, nullptr, nullptr, 0))) return;
          BYTE* data = nullptr;
          s->GetPointer(&data);
          std::memset(data, 10 + i, 64);
          s->SetActualDataLength(40);
          REFERENCE_TIME a = i * 1000, b = a + 1000;
          s->SetTime(&a, &b);
          f->input->Receive(s);
          s->Release();
        }
        f->pin->EndOfStream();
      },
      &feed, 0, false);
  for (int i = 0; i < 3; ++i) {
    BYTE* data = nullptr;
    LONG length = 0;
    BOOL changed = TRUE;
    REFERENCE_TIME a = -1, b = -1;
    ASSERT_EQ(sink->GetNextSample(&data, &length, &changed, &a, &b), S_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 10 + i);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(a, i * 1000);
    EXPECT_FALSE(changed);
  }
  BYTE* data = nullptr;
  LONG length = 0;
  BOOL changed = FALSE;
  REFERENCE_TIME a = 0, b = 0;
  EXPECT_EQ(sink->GetNextSample(&data, &length, &changed, &a, &b), S_OK);
  EXPECT_EQ(data, nullptr);  // the end of the stream
  ASSERT_TRUE(plat::ThreadJoin(streaming, 20000));
  plat::ThreadClose(streaming);
  EXPECT_EQ(filter->Stop(), S_OK);
  FILTER_STATE state;
  EXPECT_EQ(filter->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);

  sink->SetFlushing(TRUE);
  allocator->Decommit();
  allocator->Release();
  input->Release();
  pin->Disconnect();
  pin->Release();
  sink->Release();
  graph->RemoveFilter(filter);
  graph->Release();
  filter->Release();
}

}  // namespace
