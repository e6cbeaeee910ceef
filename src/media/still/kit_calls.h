// The shared steps of the kit's exports: reading a file through a format's
// decoder, reporting its information, delivering it into the caller's image,
// and saving an image through an encoder. Each runs guarded: where memory
// cannot be had, the kit's call answers QELImageNoMemory.
#pragma once
#include "common/export_guard.h"
#include "media/still/picture.h"

namespace vexa::still {

using MemoryDecoder = int32_t (*)(const uint8_t*, size_t, Picture*, bool);
using FileReader = int32_t (*)(const char*, Picture*, bool);

inline int32_t ReadOwn(MemoryDecoder decode, const char* name, Picture* p, bool headerOnly) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(name, &bytes)) return QELImageNoFile;
  return decode(bytes.data(), bytes.size(), p, headerOnly);
}

inline int32_t Info(int32_t status, const Picture& p, QELImageInfo* info) {
  if (!info) return QELImageBadDescriptor;
  if (status == 0) p.FillInfo(info);
  return status;
}

inline int32_t OwnInfo(MemoryDecoder decode, const char* name, QELImageInfo* info) {
  return GuardExport(QELImageNoMemory, [&] {
    Picture p;
    return Info(ReadOwn(decode, name, &p, true), p, info);
  });
}

// A damaged picture is delivered too (the rows that decoded) and keeps its
// result, so the caller can tell it from a whole one.
inline int32_t Deliver(int32_t status, const Picture& p, QELImage* image, QELImage* alpha) {
  if (status != 0 && status != QELImageDamaged) return status;
  const int32_t delivered = DeliverPicture(p, image, alpha);
  return delivered ? delivered : status;
}

inline int32_t OwnLoad(MemoryDecoder decode, const char* name, QELImage* image, QELImage* alpha) {
  return GuardExport(QELImageNoMemory, [&] {
    Picture p;
    return Deliver(ReadOwn(decode, name, &p, false), p, image, alpha);
  });
}

inline int32_t LibInfo(FileReader read, const char* name, QELImageInfo* info) {
  return GuardExport(QELImageNoMemory, [&] {
    Picture p;
    return Info(read(name, &p, true), p, info);
  });
}

inline int32_t LibLoad(FileReader read, const char* name, QELImage* image, QELImage* alpha) {
  return GuardExport(QELImageNoMemory, [&] {
    Picture p;
    return Deliver(read(name, &p, false), p, image, alpha);
  });
}

// Saves image as name through save(picture, file to write): the file is a
// temporary beside name, put in its place when whole (SaveReplacing).
template <typename Save>
inline int32_t SaveWith(const char* name, const QELImage* image, Save save) {
  return GuardExport(QELImageNoMemory, [&] {
    Picture p;
    if (int32_t e = PictureFromImage(image, &p)) return e;
    return SaveReplacing(name, [&](const char* file) { return save(p, file); });
  });
}

}  // namespace vexa::still
