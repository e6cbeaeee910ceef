// The IUnknown part the sink filter's COM objects share. ComObject<Self,
// Interfaces...> derives from the interfaces and gives each of them one
// QueryInterface, AddRef and Release: QueryInterface answers with
// Self::Find(iid) (the interface pointer, or null when the object has none)
// and counts the reference; the count starts at 1 and the last Release
// deletes the object. An object that lives inside another and shares its
// count (the filter's pin) overrides AddRef and Release.
#pragma once
#include <windows.h>

#include <atomic>

namespace vexa::ds {

template <class Self, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) final {
    if (!out) return E_POINTER;
    *out = static_cast<Self*>(this)->Find(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const long n = --refs_;
    if (n == 0) delete static_cast<Self*>(this);
    return ULONG(n);
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<long> refs_{1};
};

}  // namespace vexa::ds
