#include "media/directshow/media_graph.h"

namespace vexa::ds {
namespace {
MediaGraphFactory gFactory = nullptr;  // the readers run on the caller's thread
}

std::unique_ptr<MediaGraph> MakeGraph() {
  return gFactory ? gFactory() : MakePlatformGraph();
}
void SetGraphFactory(MediaGraphFactory factory) {
  gFactory = factory;
}

}  // namespace vexa::ds
