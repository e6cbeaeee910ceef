// vexaplay.exe itself, under wine64 in Xvfb: a test program starts it on
// clips made by the test-side container builder, finds its window and its
// message boxes, posts keys and mouse moves, reads the picture back from the
// screen and checks the exit codes.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "container_builder.h"
#include "decoder/movie/movie.h"
#include "decoder/movie/step.h"
#include "plane_assembler.h"
#include "player/switches.h"
#include "screen_capture.h"

namespace {

constexpr uint32_t kW = 64, kH = 48;

// A picture of 8x8 blocks of different greys and colours; frame 1 is a key
// frame and the others keep it (all Skip), so any shown frame is the picture.
std::vector<uint8_t> ClipFrame(bool first) {
  auto plane = [first](uint32_t w, uint32_t h, uint32_t mul, uint32_t add) {
    vexatest::PlaneSpec p = vexatest::MakePlane(w, h);
    if (first)
      for (uint32_t i = 0; i < p.blocks.size(); ++i) {
        p.blocks[i].type = 6;  // Fill
        p.blocks[i].color = static_cast<uint8_t>(add + i * mul);
      }
    return p;
  };
  const vexatest::PlaneSpec y = plane(kW, kH, 5, 20), u = plane(kW / 2, kH / 2, 9, 100),
                            v = plane(kW / 2, kH / 2, 7, 110);
  return vexatest::AssembleFrame({nullptr, &y, &u, &v, false});
}

std::vector<uint8_t> Clip(uint32_t frames) {
  vexatest::ContainerBuilder b;
  b.width = kW;
  b.height = kH;
  for (uint32_t i = 0; i < frames; ++i) b.frames.push_back({i == 0, ClipFrame(i == 0)});
  return b.Build();
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}
std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::string Dir() {
  static std::string dir;
  if (dir.empty()) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    dir = std::string(tmp) + "vexaplay_test_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  return dir;
}

struct Player {
  PROCESS_INFORMATION pi{};
  bool started = false;
  Player(const std::string& exe, const std::string& args) {
    std::string line = "\"" + exe + "\" " + args;
    std::vector<char> text(line.begin(), line.end());
    text.push_back(0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started = CreateProcessA(exe.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             Dir().c_str(), &si, &pi) != 0;
  }
  ~Player() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // The exit code, or -1 when it has not ended within ms.
  int Wait(DWORD ms) {
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
  }
  // The first visible top-level window of the process with this class.
  HWND Find(const char* cls, DWORD ms) {
    struct Search {
      DWORD pid;
      const char* cls;
      HWND found;
    } s{pi.dwProcessId, cls, nullptr};
    for (DWORD t = 0; t < ms; t += 50) {
      EnumWindows(
          [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            char c[64] = "";
            GetClassNameA(w, c, sizeof c);
            if (pid == s->pid && std::strcmp(c, s->cls) == 0 && IsWindowVisible(w)) {
              s->found = w;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&s));
      if (s.found) return s.found;
      if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }
  // A message box: its title and text; it is closed with OK.
  bool TakeBox(std::string* title, std::string* text, DWORD ms = 10000) {
    HWND box = Find("#32770", ms);
    if (!box) return false;
    char t[256] = "";
    GetWindowTextA(box, t, sizeof t);
    *title = t;
    std::vector<char> body(4096);
    GetDlgItemTextA(box, 0xFFFF, body.data(), static_cast<int>(body.size()));
    *text = body.data();
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    Sleep(100);
    return true;
  }
};

std::string PlayerExe() {
  return VEXAPLAY_EXE;
}

// Saves a screenshot as a 32-bit BMP (for a look when a test fails).
void SaveBmp(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = w;
  ih.biHeight = -h;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + DWORD(px.size() * 4);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(&fh), sizeof fh);
  f.write(reinterpret_cast<const char*>(&ih), sizeof ih);
  f.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size() * 4));
}

// The source picture as the decoder converts it to BGR32.
std::vector<uint32_t> Reference(const std::vector<uint8_t>& clip) {
  VexaMovie* m = VexaMovieOpenImage(clip.data(), clip.size(), kVexaOpenMemory);
  std::vector<uint32_t> px(kW * kH);
  if (!m) return px;
  VexaMovieDecodeFrame(m);
  VexaMovieCopyRectBounded(m, reinterpret_cast<uint8_t*>(px.data()), kW * 4, kH, 0, 0, 0, 0, kW, kH,
                           3 | 0x80000000u, px.size() * 4);
  VexaMovieClose(m);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < 24; c += 8) {
      const double d = double((a[i] >> c) & 255) - double((b[i] >> c) & 255);
      se += d * d;
    }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) * 3 / se);
}

// The player's string 16 (512 '~', UTF-16 in the resource) holds text.
std::vector<uint8_t> WithDefaultText(std::vector<uint8_t> exe, const std::string& text) {
  std::vector<uint8_t> run;
  for (int i = 0; i < 512; ++i) run.insert(run.end(), {'~', 0});
  auto at = std::search(exe.begin(), exe.end(), run.begin(), run.end());
  if (at == exe.end()) return {};
  for (size_t i = 0; i < text.size(); ++i) {
    at[2 * i] = static_cast<uint8_t>(text[i]);
    at[2 * i + 1] = 0;
  }
  return exe;
}

struct PlayerWine : testing::Test {
  static void SetUpTestSuite() {
    Write(Dir() + "clip.vxa", Clip(30));
    Write(Dir() + "short.vxa", Clip(10));
    // The version check never asks: no qelvideo.exe beside the player.
    WriteProfileStringA("QEL Video Tools", "LastVersionCheckDate", "2999-01-01");
  }
};

TEST_F(PlayerWine, ResourceHoldsTheTildes) {
  EXPECT_FALSE(WithDefaultText(Read(PlayerExe()), "").empty());
}

TEST_F(PlayerWine, ShowsThePictureAndQuitsOnEsc) {
  Player p(PlayerExe(), "clip /L /X100 /Y100");
  ASSERT_TRUE(p.started);
  HWND w = p.Find("VexaWin", 15000);
  ASSERT_NE(w, nullptr);
  const std::vector<uint32_t> want = Reference(Clip(30));
  double best = 0;
  for (int i = 0; i < 40 && best < 40; ++i) {
    Sleep(100);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    std::vector<uint32_t> got = vexatest::CaptureScreen(nullptr, o.x, o.y, kW, kH);
    best = std::max(best, Psnr(got, want));
    if (i == 0 || best >= 40) SaveBmp(Dir() + "shown.bmp", got, kW, kH);
  }
  EXPECT_GE(best, 40.0) << "screenshot in " << Dir() << "shown.bmp";
  // Space pauses, Enter steps one frame, Space resumes; Esc quits.
  PostMessageA(w, WM_CHAR, ' ', 0);
  PostMessageA(w, WM_CHAR, 13, 0);
  PostMessageA(w, WM_CHAR, ' ', 0);
  Sleep(200);
  EXPECT_EQ(p.Wait(0), -1);  // still running
  PostMessageA(w, WM_CHAR, 27, 0);
  EXPECT_EQ(p.Wait(10000), 0);
}

bool PlayerHasLogo() {
  HMODULE m = LoadLibraryExA(PlayerExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return false;
  const bool has = FindResourceA(m, MAKEINTRESOURCEA(102), MAKEINTRESOURCEA(10)) != nullptr;
  FreeLibrary(m);
  return has;
}

// Milliseconds until the window is gone (the process may take longer to end).
DWORD WindowLifetime(HWND w, DWORD limit) {
  const DWORD start = GetTickCount();
  while (IsWindow(w) && GetTickCount() - start < limit) Sleep(10);
  return GetTickCount() - start;
}

// True once the window has grown to the logo's size (224 x 252).
bool WaitForLogo(HWND w) {
  for (int i = 0; i < 500; ++i) {
    RECT r{};
    if (!GetClientRect(w, &r)) return false;
    if (r.right >= 224 && r.bottom >= 252) return true;
    Sleep(10);
  }
  return false;
}

// Esc during a movie shows the logo for its time; Esc during the logo closes
// at once. (Under wine the destruction of the window itself takes about two
// seconds, so the two runs are compared with each other.)
TEST_F(PlayerWine, EscShowsTheLogoForItsTimeAndEscInTheLogoCloses) {
  if (!PlayerHasLogo()) GTEST_SKIP() << "this build of the player carries no logo";
  DWORD lifetime[2] = {};
  for (int second = 0; second < 2; ++second) {
    Player p(PlayerExe(), "clip /L");
    HWND w = p.Find("VexaWin", 15000);
    ASSERT_NE(w, nullptr);
    Sleep(300);
    PostMessageA(w, WM_CHAR, 27, 0);
    ASSERT_TRUE(WaitForLogo(w));
    if (second) {
      PostMessageA(w, WM_CHAR, '.', 0);  // '.' never skips the logo
      PostMessageA(w, WM_CHAR, 27, 0);
    }
    lifetime[second] = WindowLifetime(w, 15000);
    EXPECT_EQ(p.Wait(10000), 0);
  }
  EXPECT_GE(lifetime[0], 2000u);  // the logo's 2,250 ms
  EXPECT_LT(lifetime[1] + 1500, lifetime[0]);
}

TEST_F(PlayerWine, SummaryReportsTheFramesPlayed) {
  Player p(PlayerExe(), "short.vxa /S /L2");
  std::string title, text;
  ASSERT_TRUE(p.TakeBox(&title, &text, 20000));
  EXPECT_EQ(title, "Vexa Playback Summary");
  EXPECT_NE(text.find("Total frames: 10\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Total frames played: 20\n"), std::string::npos) << text;
  EXPECT_EQ(p.Wait(10000), 0);
}

// A movie cut short plays every frame wholly in the file, then ends as
// usual (summary and exit code 0), whether it is preloaded, read ahead by the
// read thread or by the player's own thread, or opened by handle, and also
// when the file holds less than its largest frame. A movie whose frames are
// zeros from some frame on (a download still arriving) stops there the same way.
TEST_F(PlayerWine, TruncatedMoviesPlayTheirWholeFrames) {
  // 90 frames padded to 6000 bytes each: too large to be preloaded unasked.
  // The fade-in has 10 frames of 600 bytes, then 80 of 70,000.
  auto padded = [](uint32_t smallFrames, size_t smallBytes, size_t bytes) {
    vexatest::ContainerBuilder b;
    b.width = kW;
    b.height = kH;
    for (uint32_t i = 0; i < 90; ++i) {
      std::vector<uint8_t> frame = ClipFrame(i == 0);
      frame.resize(i < smallFrames ? smallBytes : bytes, 0);
      b.frames.push_back({i == 0, frame});
    }
    return b.Build();
  };
  const std::vector<uint8_t> small = Clip(90), big = padded(0, 0, 6000),
                             fade = padded(10, 600, 70000);
  auto wholeFrames = [](size_t cut, size_t firstFrame, size_t frameBytes, size_t count) {
    return cut < firstFrame ? 0 : std::min(count, (cut - firstFrame) / frameBytes);
  };
  const size_t firstFrame = vexatest::ContainerBuilder::kHeaderBytes + 4 * 91;
  struct Case {
    const char* file;
    size_t cut;
    std::string args;
    size_t frames;
    bool zeroFilled = false;  // the cut file filled up to the whole length with zeros
  } cases[] = {
      {"cut_small.vxa", small.size() - 1, "cut_small.vxa", 89},
      {"cut_short.vxa", big.size() - 1, "cut_short.vxa", 89},
      {"cut_short.vxa", big.size() - 1, "cut_short.vxa /P", 89},
      {"cut_half.vxa", big.size() / 2, "cut_half.vxa /K",
       wholeFrames(big.size() / 2, firstFrame, 6000, 90)},
      {"cut_half.vxa", big.size() / 2, "cut_half.vxa /G",
       wholeFrames(big.size() / 2, firstFrame, 6000, 90)},
      {"cut_half.vxa", big.size() / 2, "cut_half.vxa|0",
       wholeFrames(big.size() / 2, firstFrame, 6000, 90)},
      // Inside frame 11: the file holds less than one large frame.
      {"cut_fade.vxa", firstFrame + 10 * 600 + 30000, "cut_fade.vxa", 10},
      {"zero_fade.vxa", firstFrame + 10 * 600, "zero_fade.vxa", 10, true},
      {"zero_half.vxa", firstFrame + 45 * 6000, "zero_half.vxa /P", 45, true},
      {"zero_half.vxa", firstFrame + 45 * 6000, "zero_half.vxa /K", 45, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string file = c.file;
    const std::vector<uint8_t>& whole = file == "cut_small.vxa"                             ? small
                                        : file == "cut_fade.vxa" || file == "zero_fade.vxa" ? fade
                                                                                            : big;
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + c.cut);
    if (c.zeroFilled) bytes.resize(whole.size(), 0);
    Write(Dir() + c.file, bytes);
    Player p(PlayerExe(), c.args + " /S /F");
    std::string title, text;
    if (!p.TakeBox(&title, &text, 20000)) {
      ADD_FAILURE() << "no summary";
      continue;
    }
    EXPECT_EQ(title, "Vexa Playback Summary");
    EXPECT_NE(text.find("Total frames: 90\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Total frames played: " + std::to_string(c.frames) + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(p.Wait(10000), 0);
  }
}

// With /Q the window widened for the statistics strip keeps its centre and
// stays on the screen: the middle of whatever screen the test runs on (the
// suite's own is 1280 wide, a user's display may be 1024).
TEST_F(PlayerWine, StatisticsWindowKeepsItsCentreOnTheScreen) {
  struct Case {
    const char* args;
    bool centred;  // false: anywhere on the screen
  } cases[] = {{"clip /L /Q", true}, {"clip /L /Q /X1000 /Y100", false}};
  const int screenCentre = GetSystemMetrics(SM_CXSCREEN) / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Player p(PlayerExe(), c.args);
    HWND w = p.Find("VexaWin", 15000);
    ASSERT_NE(w, nullptr);
    Sleep(300);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_GT(r.right - r.left, 300);  // widened for the strip
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    if (c.centred) {
      EXPECT_NEAR((r.left + r.right) / 2, screenCentre, 4)
          << "on a screen " << GetSystemMetrics(SM_CXSCREEN) << " wide";
    }
    PostMessageA(w, WM_CHAR, 27, 0);
    EXPECT_EQ(p.Wait(10000), 0);
  }
}

// The help box shows the whole help text and fits a 1024 x 768 screen.
TEST_F(PlayerWine, HelpBoxFitsA1024By768Screen) {
  Player p(PlayerExe(), "/?");
  HWND box = p.Find("#32770", 10000);
  ASSERT_NE(box, nullptr);
  RECT r{};
  GetWindowRect(box, &r);
  EXPECT_LE(r.right - r.left, 1024);
  EXPECT_LE(r.bottom - r.top, 768);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  char title[64] = "";
  GetWindowTextA(box, title, sizeof title);
  EXPECT_STREQ(title, "Vexa Video Player Help");
  std::vector<char> text(4096);
  GetDlgItemTextA(box, 0xFFFF, text.data(), static_cast<int>(text.size()));
  EXPECT_STREQ(text.data(), kPlayerHelpText);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(p.Wait(10000), 1);
}

TEST_F(PlayerWine, HelpAndErrorsEndWithOne) {
  struct Case {
    std::string args, title, part;
  } cases[] = {
      {"/?", "Vexa Video Player Help", "VexaPlay  V 1.8x"},
      {"/Z", "Vexa Video Player Help", "/B##"},
      {"short /D14", "Vexa Video Player Help", "SYNTAX"},
      {"missing", "Vexa Error", ""},
      {"truncated.vxa", "Vexa Error", ""},
      {":64", "Vexa Error", ""},  // the player's own file holds no movie there
      {"nothere.exe|100", "Vexa Error", "Error opening file."},
      // No whole frame: the header checks pass (room for 1000 frames in the
      // index keeps the largest frame within the file), frame 1 is cut.
      {"cut_first.vxa /S", "Vexa Error", "The file ends inside its first frame."},
      // Only the header and the index have arrived: the frames are zeros.
      {"zero_first.vxa /S", "Vexa Error", "The file's first frame is damaged."},
  };
  std::vector<uint8_t> clip = Clip(10);
  clip.resize(60);
  Write(Dir() + "truncated.vxa", clip);
  vexatest::ContainerBuilder roomy;
  roomy.width = kW;
  roomy.height = kH;
  roomy.indexLength = 1000;
  for (uint32_t i = 0; i < 10; ++i) roomy.frames.push_back({i == 0, ClipFrame(i == 0)});
  std::vector<uint8_t> cutFirst = roomy.Build();
  cutFirst.resize(vexatest::GetWord(cutFirst, roomy.IndexOffset()) + 20);
  Write(Dir() + "cut_first.vxa", cutFirst);
  std::vector<uint8_t> zeroFirst = roomy.Build();
  std::fill(zeroFirst.begin() + (vexatest::GetWord(zeroFirst, roomy.IndexOffset()) & ~1u),
            zeroFirst.end(), 0);
  Write(Dir() + "zero_first.vxa", zeroFirst);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Player p(PlayerExe(), c.args);
    std::string title, text;
    ASSERT_TRUE(p.TakeBox(&title, &text));
    EXPECT_EQ(title, c.title);
    EXPECT_NE(text.find(c.part), std::string::npos) << text;
    if (c.title == "Vexa Error") {
      EXPECT_FALSE(text.empty());
      // The box names what it could not play.
      const std::string name = c.args.substr(0, c.args.find(' '));
      EXPECT_NE(text.find("\n\n" + name), std::string::npos) << text;
    }
    EXPECT_EQ(p.Wait(10000), 1);
  }
}

// A sound track id the movie does not have: a box says so and which ids it
// has, then the movie plays (without sound) to its end.
TEST_F(PlayerWine, AMissingSoundTrackIsNamed) {
  Player p(PlayerExe(), "short.vxa /T99");
  std::string title, text;
  ASSERT_TRUE(p.TakeBox(&title, &text, 20000));
  EXPECT_EQ(title, "Vexa Warning");
  EXPECT_NE(text.find("short.vxa has no sound track with id 99; it has no sound."),
            std::string::npos)
      << text;
  EXPECT_EQ(p.Wait(20000), 0);
}

TEST_F(PlayerWine, CorruptFramesPlayAndEnd) {
  std::vector<uint8_t> clip = Clip(10);
  for (size_t i = 200; i < clip.size(); i += 7) clip[i] ^= 0x5A;
  Write(Dir() + "corrupt.vxa", clip);
  Player p(PlayerExe(), "corrupt.vxa short.vxa");
  EXPECT_EQ(p.Wait(20000), 0);
}

TEST_F(PlayerWine, OverLongCommandTextIsCutWithAMessage) {
  std::string args = "short";
  while (args.size() < 3000) args += " /Q";
  Player p(PlayerExe(), args);
  std::string title, text;
  ASSERT_TRUE(p.TakeBox(&title, &text));
  EXPECT_NE(text.find("too long"), std::string::npos) << text;
  ASSERT_TRUE(p.TakeBox(&title, &text));  // the leftover switches: help
  EXPECT_EQ(title, "Vexa Video Player Help");
  EXPECT_EQ(p.Wait(10000), 1);
}

TEST_F(PlayerWine, MovieAppendedToACopyOfThePlayer) {
  std::vector<uint8_t> exe = Read(PlayerExe());
  const size_t offset = exe.size();
  const std::vector<uint8_t> clip = Clip(10);
  exe.insert(exe.end(), clip.begin(), clip.end());
  Write(Dir() + "selfplay.exe", exe);
  Player p(Dir() + "selfplay.exe", ":" + std::to_string(offset) + " /S");
  std::string title, text;
  ASSERT_TRUE(p.TakeBox(&title, &text, 20000));
  EXPECT_EQ(title, "Vexa Playback Summary");
  EXPECT_NE(text.find("Total frames played: 10\n"), std::string::npos) << text;
  EXPECT_EQ(p.Wait(10000), 0);
  // And by "name|offset" from another program's file.
  Player q(PlayerExe(), "selfplay.exe|" + std::to_string(offset) + " /S");
  ASSERT_TRUE(q.TakeBox(&title, &text, 20000));
  EXPECT_NE(text.find("Total frames played: 10\n"), std::string::npos) << text;
  EXPECT_EQ(q.Wait(10000), 0);
}

TEST_F(PlayerWine, ScreensaverCopy) {
  std::vector<uint8_t> exe = WithDefaultText(Read(PlayerExe()), "clip.vxa");
  ASSERT_FALSE(exe.empty());
  Write(Dir() + "vexa.scr", exe);
  const std::string scr = Dir() + "vexa.scr";
  {
    Player p(scr, "/p");  // a preview without a window: nothing to do
    EXPECT_EQ(p.Wait(10000), 0);
  }
  {
    Player p(scr, "/c");
    std::string title, text;
    ASSERT_TRUE(p.TakeBox(&title, &text));
    EXPECT_EQ(text, "There are no settings for this screensaver.");
    EXPECT_EQ(p.Wait(10000), 0);
  }
  {
    Player p(scr, "/s");
    HWND w = p.Find("VexaWin", 15000);
    ASSERT_NE(w, nullptr);
    Sleep(300);
    for (int i = 0; i < 5; ++i) PostMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    PostMessageA(w, WM_CHAR, 27, 0);  // every control is off in a screensaver
    Sleep(300);
    EXPECT_EQ(p.Wait(0), -1);
    for (int i = 0; i < 6; ++i) PostMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(20 + i, 30));
    EXPECT_EQ(p.Wait(10000), 0);
  }
}

// Runs this thread's messages for ms (a child window of another process
// sends its parent messages that wait for this thread).
void Pump(DWORD ms) {
  for (DWORD t = 0; t < ms; t += 20) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(20);
  }
}

TEST_F(PlayerWine, ScreensaverPreviewRunsInTheGivenWindow) {
  std::vector<uint8_t> exe = WithDefaultText(Read(PlayerExe()), "clip.vxa");
  ASSERT_FALSE(exe.empty());
  Write(Dir() + "preview.scr", exe);
  // The preview window as a settings panel has it: it leaves its child's area alone.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PreviewPanel";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, "PreviewPanel", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40,
                                40, 152, 112, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(parent, nullptr);
  Player p(Dir() + "preview.scr", "/p " + std::to_string(reinterpret_cast<uintptr_t>(parent)));
  HWND child = nullptr;
  for (int t = 0; t < 300 && !child; ++t) {
    Pump(50);
    child = FindWindowExA(parent, nullptr, "VexaWin", nullptr);
  }
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
  RECT r{};
  for (int t = 0; t < 100; ++t) {  // sized to the parent once the movie is open
    GetClientRect(child, &r);
    if (r.right == 152 && r.bottom == 112) break;
    Pump(50);
  }
  EXPECT_EQ(r.right, 152);
  EXPECT_EQ(r.bottom, 112);
  Pump(800);
  EXPECT_EQ(p.Wait(0), -1);  // a preview plays on until its window goes
  DestroyWindow(parent);
  int code = -1;
  for (int t = 0; t < 200 && code == -1; ++t) {
    Pump(50);
    code = p.Wait(0);
  }
  EXPECT_EQ(code, 0);
}

}  // namespace
