// The sound output interface: one VexaSoundOutput per played sound track, a
// record whose first words are the back-end's operation slots, followed by the
// ring of decoded 16-bit sound that the frame step fills and the sound service
// drains into the device. A back-end is chosen once through its entry; its
// output-init function fills each record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/api.h"

struct VexaMovie;
struct VexaSoundOutput;
struct VexaAudioDecoder;

// The operation slots, in their order; each takes the output first.
struct VexaSoundOutputOps {
  // Non-zero when the device can take bytes now.
  uint32_t (*Ready)(VexaSoundOutput* out);
  // Device memory to write and its size in device bytes; 1/0.
  uint32_t (*Lock)(VexaSoundOutput* out, uint8_t** memory, uint32_t* bytes);
  // Hands the device bytes written to the device.
  void (*Unlock)(VexaSoundOutput* out, uint32_t bytes);
  void (*SetVolume)(VexaSoundOutput* out, uint32_t level);
  // 0 full left, about 32768 centre, 65536 full right.
  void (*SetPan)(VexaSoundOutput* out, uint32_t pan);
  // Pauses (1) or resumes (0) the device; returns the paused state.
  uint32_t (*Pause)(VexaSoundOutput* out, uint32_t on);
  // Opens (1) or closes (0) the device itself; 1 when it is on afterwards.
  uint32_t (*SetOnOff)(VexaSoundOutput* out, uint32_t on);
  // Releases everything of the output.
  void (*Close)(VexaSoundOutput* out);
  // Speakers and their volumes (null when the back-end has none); at most 8 kept.
  void (*SetSpeakers)(VexaSoundOutput* out, const uint32_t* speakers, uint32_t count);
  void (*SetSpeakerVolumes)(VexaSoundOutput* out, const uint32_t* speakers, const uint32_t* volumes,
                            uint32_t count);
};

// Bytes of the back-end's private part: room for either back-end's fields.
constexpr uint32_t kVexaSoundBackendBytes = 256;

// Held is shared between the frame step (which adds) and the sound service
// (which takes), both under the movie's sound job mutex; it is read and
// changed atomically all the same. Underrun is set by the back-end under the
// service and taken by the frame step without the mutex: atomic too.
struct VexaSoundOutput {
  VexaSoundOutputOps ops;
  uint32_t ringSize;  // the track's largest decoded packet rounded up to 256
  uint8_t* ringStart;
  uint8_t* ringEnd;
  uint8_t* writePosition;  // where the decoder adds sound
  uint8_t* readPosition;   // where the service takes sound
  VexaAudioDecoder* decoder;
  uint32_t held;            // bytes in the ring (atomic)
  uint32_t eightBit;        // the device takes 8-bit samples; the ring holds 16-bit ones
  uint32_t frameThreshold;  // past it the whole rest of the track is in the ring
  uint32_t preload;         // bytes of silence put in front after switching off
  uint32_t chunk;           // the service writes only while more ring bytes are held
  uint32_t sampleMask;      // the service writes whole multiples of it
  uint32_t underrun;        // set by the back-end when the device ran dry (atomic)
  uint32_t servicesItself;
  uint32_t opened;                // 1 while the device is open
  uint32_t latency;               // ms
  uint32_t clockFactor;           // 16.16, applied to the playback clock
  uint32_t rate, bits, channels;  // the device format
  alignas(8) uint8_t backend[kVexaSoundBackendBytes];
};

// Reads or changes the shared words.
inline uint32_t VexaSoundLoad(const uint32_t* p) {
  return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
inline void VexaSoundStore(uint32_t* p, uint32_t v) {
  __atomic_store_n(p, v, __ATOMIC_RELEASE);
}
inline void VexaSoundAdd(uint32_t* p, uint32_t v) {
  __atomic_fetch_add(p, v, __ATOMIC_ACQ_REL);
}
inline void VexaSoundSub(uint32_t* p, uint32_t v) {
  __atomic_fetch_sub(p, v, __ATOMIC_ACQ_REL);
}
inline uint32_t VexaSoundTake(uint32_t* p) {
  return __atomic_exchange_n(p, 0u, __ATOMIC_ACQ_REL);
}

// The back-end's private part as its own record type.
template <typename T>
T* VexaSoundBackendPart(VexaSoundOutput* out) {
  static_assert(sizeof(T) <= kVexaSoundBackendBytes && alignof(T) <= 8);
  return reinterpret_cast<T*>(out->backend);
}

// The output-init function of a back-end: (output, rate, bits, channels,
// movie flags, movie) -> 1/0. It clears the record before filling it.
using VexaSoundOutputInit = uint32_t (*)(VexaSoundOutput* out, uint32_t rate, uint32_t bits,
                                         uint32_t channels, uint32_t movieFlags, VexaMovie* movie);
// A back-end's entry: (back-end parameter) -> its output-init function, or
// null when the back-end cannot be used.
using VexaSoundBackendEntry = VexaSoundOutputInit (*)(void* parameter);

// Chooses the back-end; 1 when an output-init function is set afterwards.
// Once any sound output has been opened, a different entry is refused.
uint32_t VexaSetSoundBackend(VexaSoundBackendEntry entry, void* parameter);
// The output-init function in use; null: movies open without sound.
VexaSoundOutputInit VexaSoundOutputInitFunction();
// Counts one more output ever opened (it never goes down).
void VexaSoundCountOutputOpened();
uint32_t VexaSoundOutputsEverOpened();
// Forgets the chosen back-end and the count (for tests only).
void VexaSoundResetBackendForTests();

// Bytes per second of a format.
inline uint32_t VexaSoundBytesPerSecond(uint32_t rate, uint32_t bits, uint32_t channels) {
  return bits / 8 * rate * channels;
}
// What an output-init function reads of its movie: its frame count and
// playback rate, as a record of their own so the sound outputs need nothing
// of the movie's definition. The movie's record keeps them at the offsets
// below (the movie asserts it); the current frame beside them, which the
// sound service reads atomically, is not read here.
struct VexaMovieHead {
  uint32_t frameCount;
  uint32_t rateNumerator, rateDenominator;  // playback rate
};
constexpr size_t kVexaMovieFrameCountAt = 8;
constexpr size_t kVexaMovieRateNumeratorAt = 20;
constexpr size_t kVexaMovieRateDenominatorAt = 24;
// Those fields of the movie, read one by one; all 0 for no movie.
VexaMovieHead VexaSoundMovieHeadOf(const VexaMovie* movie);
// The movie's whole sound in device bytes: frame count x playback denominator
// x bytes per second / playback numerator (64-bit), or one second of bytes
// when the movie has no playback rate. Saturates at 0xFFFFFFFF.
uint32_t VexaSoundMovieBytes(const VexaMovie* movie, uint32_t bytesPerSecond);
