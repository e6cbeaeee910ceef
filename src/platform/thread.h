// Threads with a stack size, a start gate and a priority.
#pragma once
#include <cstdint>

namespace plat {

struct Thread;
using ThreadProc = void (*)(void* arg);

enum class ThreadPriority { kNormal, kBelowNormal, kTimeCritical };

// Creates a thread; with suspended it waits for ThreadResume before running proc.
Thread* ThreadCreate(ThreadProc proc, void* arg, uint32_t stackBytes, bool suspended);
void ThreadResume(Thread* t);
bool ThreadSetPriority(Thread* t, ThreadPriority priority);
// Waits for the thread to end; true when it has. timeoutMs may be kWaitForever.
bool ThreadJoin(Thread* t, uint32_t timeoutMs);
// Releases the record; the thread must have ended (ThreadJoin returned true).
void ThreadClose(Thread* t);

unsigned ProcessorCount();
void SleepMs(uint32_t ms);
void YieldThread();

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

}  // namespace plat
