// The default reader table: the readers that are not part of this build yet
// are not available, so their probes fail.
#include "media/gfile/readers.h"

namespace vexa::media {
namespace {

bool NotAvailable(GFile*, const char*) { return false; }
bool NoFetch(GFile*) { return false; }
void NoClose(GFile*) {}

const GFileReaders kPending = {NotAvailable, NotAvailable, NotAvailable, NotAvailable,
                               NotAvailable, NotAvailable, NoFetch,      NoClose};
const GFileReaders* g_readers = &kPending;

}  // namespace

const GFileReaders& GFileReaderTable() { return *g_readers; }
void GFileSetReaders(const GFileReaders* readers) { g_readers = readers ? readers : &kPending; }

}  // namespace vexa::media
