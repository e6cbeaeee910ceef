// The still-image kit's exports for the formats of our own code: BMP, PCX and
// TGA information calls, loaders (TGA also with a separate alpha image), savers.
#include "media/still/codecs.h"
#include "media/still/kit_calls.h"

using namespace vexa::still;

extern "C" {

// OwnInfo reads the whole file and decodes only the header. A null info is answered with
// QELImageBadDescriptor only after that read, so a missing file still reports QELImageNoFile.
int32_t VEXA_WINAPI bmpinfo(const char* name, QELImageInfo* info) {
  return OwnInfo(DecodeBmp, name, info);
}
// A BMP that decodes only in part still fills image and returns QELImageDamaged, because Deliver
// passes that status through.
int32_t VEXA_WINAPI loadbmp(const char* name, QELImage* image) {
  return OwnLoad(DecodeBmp, name, image, nullptr);
}
int32_t VEXA_WINAPI pcxinfo(const char* name, QELImageInfo* info) {
  return OwnInfo(DecodePcx, name, info);
}
int32_t VEXA_WINAPI loadpcx(const char* name, QELImage* image) {
  return OwnLoad(DecodePcx, name, image, nullptr);
}
int32_t VEXA_WINAPI tgainfo(const char* name, QELImageInfo* info) {
  return OwnInfo(DecodeTga, name, info);
}
int32_t VEXA_WINAPI loadtga(const char* name, QELImage* image) {
  return OwnLoad(DecodeTga, name, image, nullptr);
}
// The same decode as loadtga; DeliverPicture also copies the picture's alpha bytes into alpha as
// an 8-bit image.
int32_t VEXA_WINAPI loadtgawithalpha(const char* name, QELImage* image, QELImage* alpha) {
  return OwnLoad(DecodeTga, name, image, alpha);
}
// The option is ignored. The image becomes a Picture and is written to a temporary that replaces
// name only when whole.
int32_t VEXA_WINAPI savebmp(const char* name, const QELImage* image, int32_t) {
  return SaveWith(name, image, [&](const Picture& p, const char* file) {
    return WriteWholeFile(file, EncodeBmp(p));
  });
}
int32_t VEXA_WINAPI savepcx(const char* name, const QELImage* image, int32_t) {
  return SaveWith(name, image, [&](const Picture& p, const char* file) {
    return WriteWholeFile(file, EncodePcx(p));
  });
}
// Only an option of exactly 1 sets EncodeTga's flag; any other value clears it.
int32_t VEXA_WINAPI savetga(const char* name, const QELImage* image, int32_t option) {
  return SaveWith(name, image, [&](const Picture& p, const char* file) {
    return WriteWholeFile(file, EncodeTga(p, option == 1));
  });
}

}  // extern "C"
