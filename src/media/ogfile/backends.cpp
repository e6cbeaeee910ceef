/*
 * Each accessor returns the table a test installed through its setter, or the default while that
 * slot is null: the platform AVI or Flic binding, or the kit's savers.
 */
#include "media/ogfile/backends.h"

namespace vexa::ogfile {
namespace {

void KitInit() {}  // the kit's savers need no set-up

// Slot 0 stays null so that save[kind] indexes the saver directly for kinds 1 to 7.
const StillOps kKitSavers = {
    KitInit, {nullptr, savebmp, savejpg, savetga, savetif, savepcx, savegif, savepng}};

const AviOps* gAvi = nullptr;
const FlicOps* gFlic = nullptr;
const StillOps* gStills = nullptr;

}  // namespace

const AviOps& Avi() {
  return gAvi ? *gAvi : PlatformAviOps();
}
const FlicOps& Flic() {
  return gFlic ? *gFlic : PlatformFlicOps();
}
const StillOps& Stills() {
  return gStills ? *gStills : kKitSavers;
}
void SetAviOps(const AviOps* ops) {
  gAvi = ops;
}
void SetFlicOps(const FlicOps* ops) {
  gFlic = ops;
}
void SetStillOps(const StillOps* ops) {
  gStills = ops;
}

}  // namespace vexa::ogfile
