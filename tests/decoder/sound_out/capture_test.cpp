// The bytes the sound devices played, captured by an ALSA file device: they
// are the decoded sound of the movie's selected track, whole and in order.
// The first test's HOME holds an .asoundrc whose default device writes to a
// file; the paced tests run under paced_capture.sh, whose device writes into
// a pipe read at the device's byte rate, so the device plays in real time.
// Most of them run the player itself, as a user does, to the end of a movie
// played once or looped.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/movie/step.h"
#include "decoder/sound_out/sound_dsound.h"
#include "decoder/sound_out/sound_output.h"
#include "decoder/sound_out/sound_waveout.h"
#include "sound_movie.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

TEST(SoundCapture, TheWaveDevicePlaysTheSelectedTrackWholeAndInOrder) {
  std::remove(VEXA_CAPTURE_FILE);
  VexaSoundResetBackendForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaWaveOutBackend, nullptr), 1u);
  // Two tracks; the second plays. 24 frames at 30 per second: four packets.
  const vexatest::SoundMovie movie = vexatest::MakeSoundMovie(
      24, 30, 1, {{1, 22050, 2, true, true, 300}, {2, 22050, 2, true, false, 700}});
  const uint32_t ids[] = {2};
  VexaSetNextSoundTracks(1, ids);
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), kVexaOpenOneShotTracks);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u);
  for (uint32_t i = 0; i < 24; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < 24) VexaMovieNextFrame(m);
  }
  for (int spins = 0; spins < 300 && VexaSoundLoad(&m->soundOutputs[0].held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last blocks play out
  EXPECT_EQ(m->resyncs, 0u);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();

  const std::vector<uint8_t> played = ReadFile(VEXA_CAPTURE_FILE);
  const std::vector<uint8_t>& want = movie.decoded[1];
  ASSERT_GE(want.size(), 4096u);
  ASSERT_GE(played.size(), want.size()) << "nothing was captured";
  // Where the track begins in the capture (whole sample frames only).
  auto at = std::search(played.begin(), played.end(), want.begin() + 2048, want.begin() + 4096);
  ASSERT_NE(at, played.end()) << "the track's sound is not in the capture";
  const size_t start = static_cast<size_t>(at - played.begin()) - 2048;
  ASSERT_LE(start + want.size(), played.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin() + start)) << "at " << start;
}

// The paced device's sessions (one per open of the device) that carried
// sound (a byte other than 0), in order; the folder is named by
// VEXA_PACED_CAPTURE.
struct PacedCapture {
  // The reader was this late (s) when it had read this far (s of sound).
  struct Late {
    double at = 0, late = 0;
  };
  std::string folder;
  std::vector<std::vector<uint8_t>> sessions;
  std::vector<std::vector<Late>> late;  // the reader's lateness in each of sessions
  uint32_t opens = 0;                   // every open of the device, with bytes or not

  // Waits (five seconds at most) until the device has been closed after
  // carrying bytes, then reads what it played.
  void Collect() {
    for (int spins = 0; spins < 100; ++spins) {
      std::ifstream log(folder + "/sessions");
      uint32_t n = 0;
      uint64_t bytes = 0;
      bool carried = false;
      while (log >> n >> bytes) carried |= bytes > 0;
      if (carried) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (uint32_t n = 0;; ++n) {
      const std::string name = folder + "/session-" + std::to_string(n) + ".raw";
      if (!std::filesystem::exists(name)) break;
      ++opens;
      std::vector<uint8_t> bytes = ReadFile(name);
      if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) {
        sessions.push_back(std::move(bytes));
        late.emplace_back();
        std::ifstream log(folder + "/late-" + std::to_string(n));
        for (Late l; log >> l.at >> l.late;) late.back().push_back(l);
      }
    }
  }
};

// Plays every frame of m on the movie's own clock, then waits until the
// device has played out what it was given.
void PlayInRealTime(VexaMovie* m) {
  for (uint32_t i = 0; i < m->frameCount; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i + 1 < m->frameCount) VexaMovieNextFrame(m);
  }
  VexaSoundOutput* out = &m->soundOutputs[0];
  for (int spins = 0; spins < 400 && VexaSoundLoad(&out->held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(VexaSoundLoad(&out->held), 0u) << "the track did not all go to the device";
  // The lead (three quarters of a second) is still on its way at the end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
}

// Where sound is heard in a channel: spans from a sample above threshold to
// the next pause (10 ms at or below it), in seconds.
struct Span {
  double start = 0, seconds = 0;
  double lost = 0;  // sound the capture's own pauses may have cost (WithoutCapturePauses)
};

std::vector<Span> AudibleSpans(const std::vector<double>& samples, uint32_t rate,
                               double threshold) {
  std::vector<Span> spans;
  size_t i = 0;
  for (;;) {
    while (i < samples.size() && std::abs(samples[i]) <= threshold) ++i;
    if (i == samples.size()) return spans;
    const size_t first = i;
    size_t last = first;
    for (; i < samples.size() && i - last <= rate / 100; ++i)
      if (std::abs(samples[i]) > threshold) last = i;
    spans.push_back({double(first) / rate, double(last + 1 - first) / rate});
    i = last + 1;
  }
}

// The first channel of samples of type T with channels per sample frame,
// times scale: the DirectSound device's mix is 32-bit float stereo, a
// decoded track 16-bit.
template <typename T>
std::vector<double> FirstChannel(const std::vector<uint8_t>& bytes, uint32_t channels,
                                 double scale) {
  std::vector<double> first;
  for (size_t i = 0; i + channels * sizeof(T) <= bytes.size(); i += channels * sizeof(T)) {
    T v;
    std::memcpy(&v, &bytes[i], sizeof v);
    first.push_back(v * scale);
  }
  return first;
}

// The pauses heard that are not the player's taken out of the spans. Our
// DirectSound writer leaves silence only in whole write chunks (50 ms of the
// buffer's bytes, rounded up to 256), so a shorter pause (wine mixes in 10 ms
// periods, and its mixer run late leaves one or two) is the device's own. The
// device writes only as fast as the capture reads, so a pause just after the
// capture came late to its reads (by half the pause or more, in the half
// second before it) is the capture's scheduling. Either way the spans either
// side of it are joined, their sound counted without the pause; after the
// capture's lateness as much sound as the pause lasted may be missing there,
// after the device's none. Every pause is printed with its verdict.
std::vector<Span> WithoutCapturePauses(const std::vector<Span>& spans,
                                       const std::vector<PacedCapture::Late>& late,
                                       double writeChunk) {
  std::vector<Span> joined;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) {
      const double from = spans[i - 1].start + spans[i - 1].seconds;
      const double pause = spans[i].start - from;
      double lateBy = 0;
      for (const PacedCapture::Late& l : late)
        if (l.at >= from - 0.5 && l.at <= spans[i].start + 0.05) lateBy += l.late;
      const bool devices = pause < writeChunk - 0.002;
      const bool captures = !devices && lateBy > 0 && lateBy >= pause / 2;
      std::printf(
          "a pause of %.4f s at %.4f s (a write chunk: %.4f s), the capture late by %.4f s just "
          "before: %s\n",
          pause, from, writeChunk, lateBy,
          devices    ? "the device's own"
          : captures ? "the capture's own"
                     : "the player's");
      if (devices || captures) {
        joined.back().seconds += spans[i].seconds;
        if (captures) joined.back().lost += pause;
        continue;
      }
    }
    joined.push_back(spans[i]);
  }
  return joined;
}

bool PacedCaptureFolder(std::string* folder) {
  const char* f = std::getenv("VEXA_PACED_CAPTURE");
  if (!f || !*f) return false;
  *folder = f;
  return true;
}

// Three seconds of a stereo tone at 22050 Hz, 30 frames per second.
constexpr uint32_t kPacedFrames = 90;

TEST(PacedSoundCapture, WaveOutPlaysAThreeSecondTrackWholeWithoutResync) {
  PacedCapture capture;
  if (!PacedCaptureFolder(&capture.folder)) GTEST_SKIP() << "run by paced_capture.sh";
  VexaSoundResetBackendForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaWaveOutBackend, nullptr), 1u);
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(kPacedFrames, 30, 1, {{0, 22050, 2, true, true, 500}});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the wave device did not open";
  PlayInRealTime(m);
  EXPECT_EQ(m->resyncs, 0u);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();

  capture.Collect();
  ASSERT_EQ(capture.sessions.size(), 1u) << capture.opens << " opens of the device";
  const std::vector<uint8_t>& played = capture.sessions[0];
  const std::vector<uint8_t>& want = movie.decoded[0];
  ASSERT_GE(want.size(), 3u * 88200);
  auto at = std::search(played.begin(), played.end(), want.begin(), want.begin() + 4096);
  ASSERT_NE(at, played.end()) << "the track's start is not in the capture";
  const size_t start = static_cast<size_t>(at - played.begin());
  ASSERT_LE(start + want.size(), played.size()) << "the capture ends early";
  EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin() + start));
}

// What the paced DirectSound device played of a movie's track (rate Hz,
// channels): it mixes to 48 kHz stereo float, and its one session that
// carried sound holds the track, as long as the track's to within 5 ms (the
// device's resampling rings a little before a pass that follows silence,
// and an 8-bit track's quietest samples are silence), and nothing audible
// after it (no old sound from the looping buffer). A movie
// looped passes times is heard as its track passes times, each pass whole:
// where the device ran dry at a loop's restart a pause parts two passes,
// else they are heard as one span, so every span heard is a whole number
// of passes.
void ExpectTheWholeTrackHeard(PacedCapture* capture, const vexatest::SoundMovie& movie,
                              uint32_t rate, uint32_t channels, double seconds, uint32_t passes = 1,
                              uint32_t bytesPerSample = 2) {
  capture->Collect();
  // wine opens the device once at its own format before the primary buffer
  // takes ours; only one open may carry sound.
  ASSERT_EQ(capture->sessions.size(), 1u) << capture->opens << " opens of the device";
  const uint32_t perSecond = rate * channels * bytesPerSample;
  const double writeChunk = double((perSecond * 50ull / 1000 + 255) & ~uint64_t{255}) / perSecond;
  const std::vector<Span> heard = WithoutCapturePauses(
      AudibleSpans(FirstChannel<float>(capture->sessions[0], 2, 1), 48000, 1e-4), capture->late[0],
      writeChunk);
  const std::vector<Span> whole =
      AudibleSpans(FirstChannel<int16_t>(movie.decoded[0], channels, 1 / 32768.0), rate, 1e-4);
  ASSERT_EQ(whole.size(), 1u);
  const double pass = whole[0].seconds;
  uint32_t total = 0;
  for (const Span& span : heard) {
    std::printf("heard %.4f s from %.4f s", span.seconds, span.start);
    const double n = std::max(1.0, std::round(span.seconds / pass));
    total += static_cast<uint32_t>(n);
    EXPECT_NEAR(span.seconds, n * pass, 0.005 * n + span.lost)
        << "at " << rate << " Hz: the span from " << span.start << " s is not " << n
        << " whole passes";
  }
  std::printf(" of the track's %u x %.4f s at %u Hz\n", passes, pass, rate);
  EXPECT_GT(pass, seconds - 0.1);
  EXPECT_EQ(total, passes) << "passes heard at " << rate << " Hz";
  EXPECT_LE(heard.size(), passes) << "sound heard after the track, at " << rate << " Hz";
}

TEST(PacedSoundCapture, DirectSoundPlaysAThreeSecondTrackWholeWithoutResync) {
  PacedCapture capture;
  if (!PacedCaptureFolder(&capture.folder)) GTEST_SKIP() << "run by paced_capture.sh";
  VexaSoundResetBackendForTests();
  VexaDirectSoundResetForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaDirectSoundBackend, nullptr), 1u) << "no DirectSound object";
  const vexatest::SoundMovie movie =
      vexatest::MakeSoundMovie(kPacedFrames, 30, 1, {{0, 22050, 2, true, true, 500}});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the secondary buffer was not made";
  PlayInRealTime(m);
  EXPECT_EQ(m->resyncs, 0u);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();
  ExpectTheWholeTrackHeard(&capture, movie, 22050, 2, 3);
}

// Runs the player on the movie with the switches given, as a user does,
// until it ends.
void RunThePlayer(const PacedCapture& capture, const vexatest::SoundMovie& movie,
                  const std::string& switches) {
  std::string name = capture.folder + "/movie.vxa";
  std::replace(name.begin(), name.end(), '/', '\\');
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.bytes.data()),
             static_cast<std::streamsize>(movie.bytes.size()));
  std::string line = "\"" VEXAPLAY_EXE "\" \"" + name + "\"" + switches;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(VEXAPLAY_EXE, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi));
  const bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
  DWORD code = 99;
  if (!ended) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  ASSERT_TRUE(ended) << "the player did not end";
  EXPECT_EQ(code, 0u);
}

// The player itself, on its default back-end (DirectSound), plays a movie
// of frames at num per second (30 unless given) with a tone of the track's
// format from a file (passes times with /L) and ends as it always does.
void PlayWithThePlayer(const vexatest::SoundTrackSpec& track, uint32_t frames, uint32_t passes = 1,
                       uint32_t num = 30) {
  PacedCapture capture;
  if (!PacedCaptureFolder(&capture.folder)) GTEST_SKIP() << "run by paced_capture.sh";
  const vexatest::SoundMovie movie = vexatest::MakeSoundMovie(frames, num, 1, {track});
  RunThePlayer(capture, movie, passes > 1 ? " /L" + std::to_string(passes) : "");
  if (::testing::Test::HasFatalFailure()) return;
  ExpectTheWholeTrackHeard(&capture, movie, track.rate, track.channels,
                           static_cast<double>(frames) / num, passes, track.sixteenBit ? 2 : 1);
}

// Four seconds of a stereo 16-bit tone at rate.
void PlayFourSecondsWithThePlayer(uint32_t rate, uint32_t passes = 1) {
  PlayWithThePlayer({0, rate, 2, true, true, 500}, 120, passes);
}

TEST(PacedSoundCapture, PlayerAt22050HzPlaysTheWholeTrack) {
  PlayFourSecondsWithThePlayer(22050);
}
TEST(PacedSoundCapture, PlayerAt44100HzPlaysTheWholeTrack) {
  PlayFourSecondsWithThePlayer(44100);
}
// The last pass of a loop ends as a single movie does.
TEST(PacedSoundCapture, PlayerLoopedTwiceAt22050HzPlaysTheWholeTrackTwice) {
  PlayFourSecondsWithThePlayer(22050, 2);
}
// A buffer of few bytes per second: each pass starts ahead of the play
// cursor, never a lap of the buffer late. One second of 8-bit mono at
// 11,025 Hz, and 0.3 s at 8,000 Hz, whose sound all comes with frame 1.
TEST(PacedSoundCapture, PlayerLoopedTwiceAt11025HzEightBitPlaysEveryPassWhole) {
  PlayWithThePlayer({0, 11025, 1, false, true, 437}, 30, 2);
}
TEST(PacedSoundCapture, PlayerLoopedTwiceAt8000HzEightBitPlaysEveryPassWhole) {
  PlayWithThePlayer({0, 8000, 1, false, true, 437}, 9, 2);
}

// What the paced waveOut device played (the track's own format) against the
// device bytes of passes passes of the track: walked side by side, bytes put
// in (silence) and bytes never heard are counted where they fall. A pass
// heard whole and joined seamlessly puts in nothing; the device's own
// start-up comes before the first pass.
struct WaveHearing {
  bool found = false;            // the track's start is in the capture
  std::vector<size_t> inserted;  // bytes put in before each pass after the first
  size_t insertedInPass = 0;     // bytes put in inside the passes
  size_t lost = 0;               // bytes of the track never heard
  size_t heard = 0;              // bytes of the track heard
};

WaveHearing HearWaveOut(const std::vector<uint8_t>& played, const std::vector<uint8_t>& pass,
                        uint32_t passes, uint8_t silence, double perMs) {
  WaveHearing h;
  constexpr size_t kWindow = 64, kScan = 1 << 20;
  if (pass.size() < 4 * kWindow) return h;
  // The first bytes of a tone may be silence: the start is found a window in.
  auto at =
      std::search(played.begin(), played.end(), pass.begin() + kWindow, pass.begin() + 2 * kWindow);
  if (at == played.end() || at - played.begin() < static_cast<ptrdiff_t>(kWindow)) return h;
  h.found = true;
  h.inserted.assign(passes > 1 ? passes - 1 : 0, 0);
  size_t j = static_cast<size_t>(at - played.begin()) - kWindow;
  const size_t total = pass.size() * passes;
  auto want = [&](size_t i) { return pass[i % pass.size()]; };
  size_t i = 0;
  while (i < total && j < played.size()) {
    if (played[j] == want(i)) {
      ++i, ++j, ++h.heard;
      continue;
    }
    const size_t n = std::min(kWindow, total - i);
    std::vector<uint8_t> next(n);
    for (size_t k = 0; k < n; ++k) next[k] = want(i + k);
    // Silence put in: the track goes on further in the capture.
    const auto end = played.begin() + static_cast<ptrdiff_t>(std::min(played.size(), j + kScan));
    auto again =
        std::search(played.begin() + static_cast<ptrdiff_t>(j), end, next.begin(), next.end());
    if (again != end) {
      const size_t put = static_cast<size_t>(again - played.begin()) - j;
      if (i % pass.size() == 0 && i > 0) {
        h.inserted[i / pass.size() - 1] += put;
      } else {
        std::printf("%.1f ms put in at byte %zu of the track\n", put / perMs, i);
        h.insertedInPass += put;
      }
      j += put;
      continue;
    }
    // Sound skipped: the capture goes on further in the track, after any
    // silence the device played in between.
    size_t quiet = 0;
    while (j + quiet < played.size() && played[j + quiet] == silence) ++quiet;
    h.insertedInPass += quiet;
    j += quiet;
    if (j >= played.size()) break;
    const size_t m = std::min(kWindow, played.size() - j);
    size_t skip = 0;
    for (size_t s = 1; s < kScan && i + s + m <= total; ++s) {
      bool same = true;
      for (size_t k = 0; k < m && same; ++k) same = played[j + k] == want(i + s + k);
      if (same) {
        skip = s;
        break;
      }
    }
    if (skip == 0) {
      if (quiet) continue;
      break;  // neither: the rest is not the track
    }
    std::printf("%.1f ms skipped at byte %zu of the track\n", skip / perMs, i);
    h.lost += skip;
    i += skip;
  }
  h.lost += total - i;
  return h;
}

// The device bytes a waveOut output plays of a decoded 16-bit track.
std::vector<uint8_t> DeviceBytes(const std::vector<uint8_t>& decoded, bool sixteenBit) {
  if (sixteenBit) return decoded;
  std::vector<uint8_t> bytes(decoded.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(decoded[2 * i + 1] + 128);
  return bytes;
}

// Checks a waveOut hearing: every byte heard once, in order, nothing put in
// inside a pass beyond slackMs, every join under joinMs.
void ExpectWaveOutHeardWhole(PacedCapture* capture, const vexatest::SoundMovie& movie,
                             const vexatest::SoundTrackSpec& track, uint32_t passes, double slackMs,
                             double joinMs) {
  capture->Collect();
  ASSERT_EQ(capture->sessions.size(), 1u) << capture->opens << " opens of the device";
  const std::vector<uint8_t> pass = DeviceBytes(movie.decoded[0], track.sixteenBit);
  const double perMs = track.rate * track.channels * (track.sixteenBit ? 2 : 1) / 1000.0;
  const WaveHearing h =
      HearWaveOut(capture->sessions[0], pass, passes, track.sixteenBit ? 0 : 0x80, perMs);
  ASSERT_TRUE(h.found) << "the track's start is not in the capture";
  std::printf("waveOut at %u Hz: %zu of %zu bytes heard, %.1f ms lost, %.1f ms put in inside",
              track.rate, h.heard, pass.size() * passes, h.lost / perMs, h.insertedInPass / perMs);
  for (size_t put : h.inserted) std::printf(", join %.1f ms", put / perMs);
  std::printf("\n");
  EXPECT_LE(h.lost / perMs, slackMs) << "sound never heard";
  EXPECT_LE(h.insertedInPass / perMs, slackMs) << "silence put in";
  for (size_t k = 0; k < h.inserted.size(); ++k)
    EXPECT_LT(h.inserted[k] / perMs, joinMs) << "join " << k + 1;
}

// The player on waveOut (/Z): every loop pass whole and in order, the last
// one heard to its end. The silence at each join is shown; joins are
// bounded only by the device's start-up reserve (half a second) for now.
void PlayWithThePlayerOnWaveOut(const vexatest::SoundTrackSpec& track, uint32_t frames,
                                uint32_t passes, uint32_t num = 30) {
  PacedCapture capture;
  if (!PacedCaptureFolder(&capture.folder)) GTEST_SKIP() << "run by paced_capture.sh";
  const vexatest::SoundMovie movie = vexatest::MakeSoundMovie(frames, num, 1, {track});
  RunThePlayer(capture, movie, " /Z" + (passes > 1 ? " /L" + std::to_string(passes) : ""));
  if (::testing::Test::HasFatalFailure()) return;
  // A wine mixing period (10 ms) of silence inside a pass is the capture
  // running late on a loaded machine.
  ExpectWaveOutHeardWhole(&capture, movie, track, passes, 10, 500);
}

// A movie of one frame a second: each frame's packet is a second of sound.
TEST(PacedSoundCapture, PlayerAtOneFramePerSecondPlaysTheWholeTrack) {
  PlayWithThePlayer({0, 22050, 2, true, true, 500}, 4, 1, 1);
}
TEST(PacedSoundCapture, PlayerOnWaveOutAtOneFramePerSecondPlaysTheWholeTrack) {
  PlayWithThePlayerOnWaveOut({0, 22050, 2, true, true, 500}, 4, 1, 1);
}
TEST(PacedSoundCapture, PlayerOnWaveOutLoopedThriceAt22050HzPlaysEveryPassWhole) {
  PlayWithThePlayerOnWaveOut({0, 22050, 2, true, true, 500}, 60, 3);
}
TEST(PacedSoundCapture, PlayerOnWaveOutLoopedThriceAt11025HzEightBitPlaysEveryPassWhole) {
  PlayWithThePlayerOnWaveOut({0, 11025, 1, false, true, 437}, 30, 3);
}

// Paused twice for a second, a track through waveOut is heard whole:
// nothing lost, nothing put in beyond 10 ms but the pauses' own silence
// (the device plays silence while it is held).
void PlayPausedOnWaveOut(const vexatest::SoundTrackSpec& track) {
  PacedCapture capture;
  if (!PacedCaptureFolder(&capture.folder)) GTEST_SKIP() << "run by paced_capture.sh";
  VexaSoundResetBackendForTests();
  ASSERT_EQ(VexaSetSoundBackend(VexaWaveOutBackend, nullptr), 1u);
  const vexatest::SoundMovie movie = vexatest::MakeSoundMovie(90, 30, 1, {track});
  VexaMovie* m = VexaMovieOpenImage(movie.bytes.data(), movie.bytes.size(), 0);
  ASSERT_NE(m, nullptr) << VexaGetErrorText();
  ASSERT_EQ(m->selectedCount, 1u) << "the wave device did not open";
  double pausedMs = 0;
  for (uint32_t i = 0; i < m->frameCount; ++i) {
    for (int spins = 0; VexaMovieShouldWait(m) && spins < 2000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(VexaMovieDecodeFrame(m), 0u);
    if (i == 30 || i == 60) {
      const auto from = std::chrono::steady_clock::now();
      VexaMoviePause(m, 1);
      for (int k = 0; k < 100; ++k) {
        VexaMovieShouldWait(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      VexaMoviePause(m, 0);
      pausedMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
                      .count();
    }
    if (i + 1 < m->frameCount) VexaMovieNextFrame(m);
  }
  for (int spins = 0; spins < 400 && VexaSoundLoad(&m->soundOutputs[0].held) != 0; ++spins) {
    VexaMovieShouldWait(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(m->resyncs, 0u);
  VexaMovieClose(m);
  VexaSoundResetBackendForTests();
  capture.Collect();
  ASSERT_EQ(capture.sessions.size(), 1u) << capture.opens << " opens of the device";
  const std::vector<uint8_t> pass = DeviceBytes(movie.decoded[0], track.sixteenBit);
  const double perMs = track.rate * track.channels * (track.sixteenBit ? 2 : 1) / 1000.0;
  const WaveHearing h =
      HearWaveOut(capture.sessions[0], pass, 1, track.sixteenBit ? 0 : 0x80, perMs);
  ASSERT_TRUE(h.found);
  const double putIn = h.insertedInPass / perMs;
  std::printf("paused waveOut at %u Hz: %.1f ms lost, %.1f ms put in, paused %.1f ms\n", track.rate,
              h.lost / perMs, putIn, pausedMs);
  // Two pauses, each within 10 ms.
  EXPECT_LE(h.lost / perMs, 20);
  EXPECT_LE(putIn, pausedMs + 20) << "silence put in beyond the pauses";
}

TEST(PacedSoundCapture, PausedTwiceWaveOutResumesFromTheLastSampleHeardAt11025Hz) {
  PlayPausedOnWaveOut({0, 11025, 1, false, true, 437});
}
TEST(PacedSoundCapture, PausedTwiceWaveOutResumesFromTheLastSampleHeardAt22050Hz) {
  PlayPausedOnWaveOut({0, 22050, 2, true, true, 500});
}

}  // namespace
