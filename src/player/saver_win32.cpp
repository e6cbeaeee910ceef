// The platform pieces around playback: the screensaver password check of
// Windows 9x, the version check beside the front end, the maker's pages and
// the built-in logo.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "player/player_win32.h"
#include "player/texts.h"
#include "qelutil.h"

namespace {

// The maker's pages are settings: win.ini "QEL Video Tools" "HomePage" and
// "VersionPage" override the built-in addresses.
void PageAddress(const char* key, const char* builtIn, char* out, DWORD cap) {
  // Reads the setting from win.ini; when the key is absent, the built-in address is copied
  // instead, cut to fit cap.
  GetProfileStringA("QEL Video Tools", key, builtIn, out, cap);
}
constexpr char kHomePage[] = "http://www.qelvideo.example/";
constexpr char kVersionPage[] = "http://www.qelvideo.example";

// The local calendar date, in the form that the version-check rules of texts.h take.
PlayerDate Today() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay};
}

// Records today as the last check, so the prompt is not due again until that date falls before the
// one-week-back date.
void StoreCheckDate() {
  char text[11];
  PlayerFormatDate(Today(), text);
  WriteProfileStringA("QEL Video Tools", "LastVersionCheckDate", text);
}

// Hands the version page to the shell, with a 64-bit marker in the query when is_64bit() is true.
// It then stores the check date and destroys the player's window, so the player closes for the
// update as the prompt warns.
void OpenVersionPage() {
  char base[200], url[300];
  PageAddress("VersionPage", kVersionPage, base, sizeof base);
  std::snprintf(url, sizeof url, "%s/scripts/vexaver.asp?%sver=1.8x", base,
                is_64bit() ? "win64&" : "");
  ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOW);
  Sleep(250);
  StoreCheckDate();
  DestroyWindow(static_cast<HWND>(g_player.window));
}

}  // namespace

// At most one real check is made per run: once passed, the flag returns at once. The check is made
// only on the Windows 9x platform family, and only when ScreenSaveUsePassword holds a nonzero
// 4-byte value. It then asks the password DLL's VerifyScreenSavePwd with the player's window. A
// missing DLL or export counts as passed.
bool PlayerVerifySaverPassword(PlayerState& s) {
  if (s.passwordPassed) return true;
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const bool nine = GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
#pragma GCC diagnostic pop
  if (nine) {
    HKEY key = nullptr;
    // Opened for reading only: the check writes nothing.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
      DWORD value = 0, size = sizeof value, type = 0;
      const bool asks = RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                        size == 4 && value != 0;
      if (asks) {
        HMODULE cpl = LoadLibraryA("PASSWORD.CPL");
        using Verify = BOOL(WINAPI*)(HWND);
        auto verify = cpl ? reinterpret_cast<Verify>(
                                reinterpret_cast<void*>(GetProcAddress(cpl, "VerifyScreenSavePwd")))
                          : nullptr;
        // The refusal path releases the DLL and the key itself before returning false.
        if (verify && !verify(static_cast<HWND>(s.window))) {
          FreeLibrary(cpl);
          RegCloseKey(key);
          return false;
        }
        if (cpl) FreeLibrary(cpl);
      }
      RegCloseKey(key);
    }
  }
  s.passwordPassed = 1;
  return true;
}

// True when the front end's executable exists as a file, not a folder, beside this program.
bool PlayerFrontEndPresent() {
  char path[256 + 16] = "";
  DWORD n = GetModuleFileNameA(nullptr, path, 256);
  // 0 is a failure, and 256 means the path filled the buffer and may be cut short.
  if (n == 0 || n >= 256) return false;
  char* cut = path;
  // cut ends just past the last backslash or colon, so only the file name is replaced. The
  // buffer's 16 spare bytes leave room for a longer name.
  for (char* p = path; *p; ++p)
    if (*p == '\\' || *p == ':') cut = p + 1;
  std::strcpy(cut, "qelvideo.exe");
  const DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int PlayerVersionCheck() {
  char last[15];
  // With no stored date, the build date serves as the last check date.
  GetProfileStringA("QEL Video Tools", "LastVersionCheckDate", kPlayerBuildDate, last, sizeof last);
  if (!PlayerVersionCheckDue(Today(), last)) return 0;
  // Stored before asking, so answering No also postpones the next prompt.
  StoreCheckDate();
  const int answer = PlayerMessage(
      "It's been a while since you checked for a more recent Vexa version.\n\nWould you like to "
      "check for a newer version of Vexa on the Internet?\n\nIf you choose to check for a new "
      "version, Vexa will close to allow the update to install.",
      "New version check...", MB_YESNO | MB_ICONQUESTION);
  // 1 is returned only after the page has been opened and the window destroyed.
  if (answer != IDYES) return 0;
  OpenVersionPage();
  return 1;
}

void PlayerOpenHomePage() {
  char base[200], url[300];
  PageAddress("HomePage", kHomePage, base, sizeof base);
  std::snprintf(url, sizeof url, "%s?from=vexaplay&ver=1.8x", base);
  ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOW);
}

// The logo is raw-data resource 102 of the program's own module. bytes stays 0 whenever null is
// returned, and a locked resource needs no release.
const void* PlayerLogoImage(uint32_t* bytes) {
  *bytes = 0;
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(102), MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(nullptr, r);
  const void* data = g ? LockResource(g) : nullptr;
  if (data) *bytes = SizeofResource(nullptr, r);
  return data;
}
