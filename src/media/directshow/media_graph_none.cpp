// Builds without a media graph: every reader open fails.
#include "media/directshow/media_graph.h"

namespace vexa::ds {

std::unique_ptr<MediaGraph> MakePlatformGraph() {
  return nullptr;
}

}  // namespace vexa::ds
