// The sink filter as the system's filter graph sees it: a renderer with one
// input pin ("Input") over the portable MediaReaderFilter core, and its custom
// interface IMediaReaderSink. Made only by CreateMediaReaderFilter.
#pragma once
#include <windows.h>
#include <dshow.h>

#include "media/directshow/media_reader_filter.h"

namespace vexa::ds {

// {FC538FE9-A8CF-4AA1-A187-E1EE25F85F02}
constexpr GUID kMediaReaderFilterClsid = {
    0xfc538fe9, 0xa8cf, 0x4aa1, {0xa1, 0x87, 0xe1, 0xee, 0x25, 0xf8, 0x5f, 0x02}};
// {924B9211-1D68-499C-B38F-41A87A5A18C7}
constexpr GUID kMediaReaderSinkIid = {
    0x924b9211, 0x1d68, 0x499c, {0xb3, 0x8f, 0x41, 0xa8, 0x7a, 0x5a, 0x18, 0xc7}};

struct IMediaReaderSink : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddAcceptedType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectedType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNextSample(BYTE** data, LONG* length, BOOL* typeChanged,
                                                  REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSegment(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFlushing(BOOL flag) = 0;
};

MediaType ToMediaType(const AM_MEDIA_TYPE& type);
// Fills a platform media type; its format block comes from CoTaskMemAlloc.
HRESULT FromMediaType(const MediaType& type, AM_MEDIA_TYPE* out);
void FreeMediaType(AM_MEDIA_TYPE* type);

// Makes the filter with the accepted types; *filter gets one reference, and
// *core the portable filter inside it (alive while the filter is).
HRESULT CreateMediaReaderFilter(int count, const MediaType* types, IBaseFilter** filter,
                                MediaReaderFilter** core);

}  // namespace vexa::ds
