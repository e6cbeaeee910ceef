#include "encoder/workers/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>

#include "platform/sync.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kMaxThreads = 31;  // beside the caller
constexpr uint32_t kStackBytes = 256 * 1024;

// A thread that must wait for a stage of its pass looks at it this many
// times (about 0.1 ms) before it sleeps: a stage's last items often end
// within microseconds, and waking a sleeping thread costs far more.
constexpr uint32_t kSpinChecks = 2000;

inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// What every thread of a pass runs: work(job, thread), thread 0 the caller.
// An item that throws (out of memory) must not end its thread, which would end
// the process: the first exception is kept, the items not yet begun are
// passed over (their stages still finish, so no thread waits for ever), and
// the caller throws it again once every thread is done with the pass.
struct Job {
  void (*work)(Job* job, uint32_t thread);
  std::atomic<bool> failed{false};
  std::exception_ptr failure;  // written once, by the thread that set failed

  void Run(VexaPoolItem item, void* task, uint32_t i) {
    if (failed.load(std::memory_order_acquire)) return;
    try {
      item(task, i);
    } catch (...) {
      if (!failed.exchange(true, std::memory_order_acq_rel)) failure = std::current_exception();
    }
  }
  // On the caller, after the pass: its threads have all finished with it.
  void Rethrow() {
    if (failed.load(std::memory_order_acquire)) std::rethrow_exception(failure);
  }
};

// A plain pass: items from one counter.
struct Pass : Job {
  uint32_t items;
  std::atomic<uint32_t> next;  // the only shared write: taken by fetch-and-add
  VexaPoolItem item;
  void* task;
};

void RunItems(Job* job, uint32_t) {
  Pass* pass = static_cast<Pass*>(job);
  for (;;) {
    const uint32_t i = pass->next.fetch_add(1, std::memory_order_relaxed);
    if (i >= pass->items) return;
    pass->Run(pass->item, pass->task, i);
  }
}

// The pool's own bound, whatever the caller asks: its tables hold kMaxThreads.
uint32_t ThreadsFor(uint32_t items, uint32_t workers) {
  if (workers < 1) workers = 1;
  if (workers > kMaxThreads + 1) workers = kMaxThreads + 1;
  if (workers > items) workers = items ? items : 1;
  return workers - 1;
}

struct Start {
  Job* job;
  uint32_t thread;
};

void WorkOnce(void* arg) {
  const Start* s = static_cast<const Start*>(arg);
  s->job->work(s->job, s->thread);
}

// Threads made for this pass alone; thread i + 1 is the i-th made.
uint32_t RunWithNewThreads(Job* job, uint32_t threads) {
  plat::Thread* made[kMaxThreads];
  Start starts[kMaxThreads];
  uint32_t started = 0;
  for (uint32_t i = 0; i < threads; ++i) {
    starts[started] = {job, started + 1};
    if (plat::Thread* t = plat::ThreadCreate(WorkOnce, &starts[started], kStackBytes, false))
      made[started++] = t;
  }
  job->work(job, 0);
  for (uint32_t i = 0; i < started; ++i) {
    plat::ThreadJoin(made[i], plat::kWaitForever);
    plat::ThreadClose(made[i]);
  }
  return started;
}

struct Parked;

}  // namespace

struct VexaWorkerPool {
  std::atomic<bool> busy{false};
  bool quit = false;
  Job* job = nullptr;
  std::atomic<uint32_t> remaining{0};  // threads of the pass still working
  plat::AutoEvent finished;            // set by the last of them
  plat::AutoEvent callerWake;          // the caller's sleep in a staged pass
  Parked* threads[kMaxThreads] = {};
  uint32_t count = 0;
};

namespace {

struct Parked {
  VexaWorkerPool* owner;
  uint32_t thread;  // 1 .. kMaxThreads
  plat::Thread* handle;
  plat::AutoEvent go;    // a pass (or the end) is waiting
  plat::AutoEvent wake;  // its sleep in a staged pass
};

void ParkedMain(void* arg) {
  Parked* self = static_cast<Parked*>(arg);
  VexaWorkerPool* pool = self->owner;
  for (;;) {
    self->go.Wait(plat::kWaitForever);
    if (pool->quit) return;
    pool->job->work(pool->job, self->thread);
    if (pool->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) pool->finished.Set();
  }
}

// Makes parked threads until the pool has wanted of them (or one fails).
void Grow(VexaWorkerPool* pool, uint32_t wanted) {
  while (pool->count < wanted) {
    Parked* p = new (std::nothrow) Parked{pool, pool->count + 1, nullptr, {}, {}};
    if (!p) return;
    p->handle = plat::ThreadCreate(ParkedMain, p, kStackBytes, false);
    if (!p->handle) {
      delete p;
      return;
    }
    pool->threads[pool->count++] = p;
  }
}

// Takes the pool for one pass; false when it is absent or running another.
bool TakePool(VexaWorkerPool* pool) {
  return pool && !pool->busy.exchange(true, std::memory_order_acquire);
}

// Runs the job on the caller and on up to threads kept threads of a taken
// pool, then gives the pool back; returns the threads used.
uint32_t RunOnKeptThreads(VexaWorkerPool* pool, Job* job, uint32_t threads) {
  Grow(pool, threads);
  const uint32_t used = pool->count < threads ? pool->count : threads;
  pool->job = job;
  pool->remaining.store(used, std::memory_order_relaxed);
  for (uint32_t i = 0; i < used; ++i) pool->threads[i]->go.Set();
  job->work(job, 0);
  if (used) pool->finished.Wait(plat::kWaitForever);
  pool->job = nullptr;
  pool->busy.store(false, std::memory_order_release);
  return used;
}

}  // namespace

VexaWorkerPool* VexaWorkerPoolCreate() {
  return new (std::nothrow) VexaWorkerPool;
}

void VexaWorkerPoolClose(VexaWorkerPool* pool) {
  if (!pool) return;
  pool->quit = true;
  for (uint32_t i = 0; i < pool->count; ++i) pool->threads[i]->go.Set();
  for (uint32_t i = 0; i < pool->count; ++i) {
    plat::ThreadJoin(pool->threads[i]->handle, plat::kWaitForever);
    plat::ThreadClose(pool->threads[i]->handle);
    delete pool->threads[i];
  }
  delete pool;
}

uint32_t VexaRunPool(uint32_t items, uint32_t workers, VexaPoolItem item, void* task,
                     VexaWorkerPool* pool) {
  Pass pass;
  pass.work = RunItems;
  pass.items = items;
  pass.next.store(0, std::memory_order_relaxed);
  pass.item = item;
  pass.task = task;
  const uint32_t threads = ThreadsFor(items, workers);
  uint32_t used = 0;
  if (threads == 0)
    RunItems(&pass, 0);
  else if (TakePool(pool))
    used = RunOnKeptThreads(pool, &pass, threads);
  else
    used = RunWithNewThreads(&pass, threads);
  pass.Rethrow();
  return used;
}

namespace {

// The shared counters of a staged pass, each on a cache line of its own: the
// threads take and finish work at once, and counters that share a line make
// every thread wait on the others' writes.
struct alignas(64) Counter {
  std::atomic<uint32_t> value;
};

// A staged pass: each stage's items in chunks (several items a take, so that
// the threads meet at the counters seldom), the chunks numbered through all
// stages, a finished count of items per stage, and the threads asleep until
// some stage is done.
struct StagePass : Job {
  const VexaPoolStage* stages;
  uint32_t count;
  uint32_t chunk[kVexaMaxPoolStages];           // items a chunk of each stage
  uint32_t firstChunk[kVexaMaxPoolStages + 1];  // number of each stage's first chunk
  uint32_t waits[kVexaMaxPoolStages];           // the stages of items each one waits for
  Counter next;                                 // the next chunk to take
  Counter finished[kVexaMaxPoolStages];         // items finished, by stage
  plat::AutoEvent* events[kMaxThreads + 1];     // each thread's sleep
  plat::RecursiveMutex sleepLock;               // guards the sleepers
  plat::AutoEvent* sleepers[kMaxThreads + 1];
  uint32_t sleeping;
  void (*announce)(void*, uint32_t);
  void* context;
  uint32_t announced;  // stages announced (the caller's)

  bool Done(uint32_t s) const {
    return finished[s].value.load(std::memory_order_acquire) == stages[s].items;
  }
  // On the caller; like an item, a throw here waits for the other threads.
  void Announce(uint32_t upTo) {
    for (; announced <= upTo && announced < count; ++announced) {
      if (!announce || failed.load(std::memory_order_acquire)) continue;
      try {
        announce(context, announced);
      } catch (...) {
        if (!failed.exchange(true, std::memory_order_acq_rel)) failure = std::current_exception();
      }
    }
  }
};

// Items a chunk of a stage of items items run by workers threads: about
// sixteen chunks a thread, so that the stage's end waits for small chunks.
uint32_t ChunkItems(uint32_t items, uint32_t workers) {
  const uint32_t chunk = items / (16 * workers);
  return chunk ? chunk : 1;
}

// Sleeps until every stage of the mask is done. A stage's last item wakes all
// sleepers; each looks again and sleeps on while its stages are unfinished.
void WaitForStages(StagePass* sp, uint32_t mask, uint32_t thread) {
  for (uint32_t s = 0; mask; ++s, mask >>= 1) {
    if (!(mask & 1)) continue;
    for (uint32_t spin = 0; spin < kSpinChecks && !sp->Done(s); ++spin) CpuRelax();
    while (!sp->Done(s)) {
      {
        plat::MutexLock hold(sp->sleepLock);
        if (sp->Done(s)) break;
        sp->sleepers[sp->sleeping++] = sp->events[thread];
      }
      sp->events[thread]->Wait(plat::kWaitForever);
    }
  }
}

void WakeSleepers(StagePass* sp) {
  plat::MutexLock hold(sp->sleepLock);
  for (uint32_t i = 0; i < sp->sleeping; ++i) sp->sleepers[i]->Set();
  sp->sleeping = 0;
}

void RunStageItems(Job* job, uint32_t thread) {
  StagePass* sp = static_cast<StagePass*>(job);
  const uint32_t total = sp->firstChunk[sp->count];
  uint32_t s = 0;
  for (;;) {
    const uint32_t g = sp->next.value.fetch_add(1, std::memory_order_relaxed);
    if (g >= total) break;
    while (g >= sp->firstChunk[s + 1]) ++s;  // a thread's chunks only rise
    if (thread == 0) sp->Announce(s);
    const VexaPoolStage& stage = sp->stages[s];
    if (sp->waits[s]) WaitForStages(sp, sp->waits[s], thread);
    const uint32_t from = (g - sp->firstChunk[s]) * sp->chunk[s];
    const uint32_t to = std::min(stage.items, from + sp->chunk[s]);
    for (uint32_t i = from; i < to; ++i) sp->Run(stage.item, stage.task, i);
    if (sp->finished[s].value.fetch_add(to - from, std::memory_order_acq_rel) + (to - from) ==
        stage.items)
      WakeSleepers(sp);
  }
}

}  // namespace

uint32_t VexaRunStages(const VexaPoolStage* stages, uint32_t count, uint32_t workers,
                       VexaWorkerPool* pool, void (*announce)(void*, uint32_t), void* context) {
  if (count > kVexaMaxPoolStages) count = kVexaMaxPoolStages;
  StagePass sp;
  sp.work = RunStageItems;
  sp.stages = stages;
  sp.count = count;
  uint32_t items = 0;
  for (uint32_t s = 0; s < count; ++s) items += stages[s].items;
  const uint32_t threads = ThreadsFor(items, workers);
  sp.firstChunk[0] = 0;
  for (uint32_t s = 0; s < count; ++s) {
    sp.chunk[s] = ChunkItems(stages[s].items, threads + 1);
    sp.firstChunk[s + 1] = sp.firstChunk[s] + (stages[s].items + sp.chunk[s] - 1) / sp.chunk[s];
    sp.finished[s].value.store(0, std::memory_order_relaxed);
    // A stage with no items is finished from the start, so waiting for it
    // means waiting for what it waits for.
    sp.waits[s] = 0;
    for (uint32_t t = 0; t < s; ++t)
      if (stages[s].after >> t & 1) sp.waits[s] |= stages[t].items ? 1u << t : sp.waits[t];
  }
  sp.next.value.store(0, std::memory_order_relaxed);
  sp.sleeping = 0;
  sp.announce = announce;
  sp.context = context;
  sp.announced = 0;
  uint32_t used = 0;
  if (threads == 0) {
    RunStageItems(&sp, 0);
  } else if (TakePool(pool)) {
    // The threads are made first, so that each one's event is known; the
    // pass runs on those alone (a thread that could not be made now is not
    // made by the pass either, which would leave it without its event).
    Grow(pool, threads);
    sp.events[0] = &pool->callerWake;
    for (uint32_t i = 0; i < pool->count; ++i) sp.events[i + 1] = &pool->threads[i]->wake;
    used = RunOnKeptThreads(pool, &sp, std::min(threads, pool->count));
  } else {
    plat::AutoEvent own[kMaxThreads + 1];
    for (uint32_t i = 0; i <= kMaxThreads; ++i) sp.events[i] = &own[i];
    used = RunWithNewThreads(&sp, threads);
  }
  sp.Announce(count - 1);
  sp.Rethrow();
  return used;
}
