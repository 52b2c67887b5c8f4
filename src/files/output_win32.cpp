// Output files on Windows: paths resolved through a handle (every link followed), exclusive
// temporaries created with CREATE_NEW, flushed to the disk and moved over the target. Paths are
// UTF-8 in the program and wide strings for the system, so any name the file system takes
// works. Windows has no permission bits: an existing target's read-only attribute refuses it,
// and the finished file gets the folder's defaults. Ctrl+C, Ctrl+Break and the console's close
// remove the temporaries before the system ends the program.
#include "files/output.h"
#include "files/output_system.h"

#include <windows.h>

#include <bcrypt.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// Temporaries that exist right now, in a fixed table the console handler can walk from its
// own thread. Creating, renaming and removing a temporary happen under Guard, so the handler
// never sees a slot half written; once it has removed them it keeps Guard until the end.
constexpr int TemporarySlots = 16;
constexpr int LongestPath = 4096; // wide characters, the terminating 0 included
struct TemporarySlot {
  bool used;                 // true while the file at path may exist
  wchar_t path[LongestPath]; // the temporary's full path
};
TemporarySlot Temporaries[TemporarySlots];
CRITICAL_SECTION Guard;
INIT_ONCE GuardReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK MakeGuard(INIT_ONCE*, void*, void**) {
  InitializeCriticalSection(&Guard);
  return TRUE;
}

// Holds Guard for its lifetime (the same thread may take it again).
class Guarded {
public:
  Guarded() {
    InitOnceExecuteOnce(&GuardReady, MakeGuard, nullptr, nullptr);
    EnterCriticalSection(&Guard);
  }
  ~Guarded() { LeaveCriticalSection(&Guard); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
};

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

// The system's text for an error code, in one line without the closing full stop.
std::string SystemReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = Narrow(text, static_cast<int>(length));
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  return reason.empty() ? "system error " + std::to_string(error) : reason;
}

std::string Reason(int error) {
  return std::strerror(error);
}

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  // "C:\" keeps its separator: "C:" alone means that drive's current folder.
  if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  std::wstring path = folder;
  if (path.empty() || !IsSeparator(path.back())) path += L'\\';
  path += name;
  return path;
}

// The absolute form of a path, without following links; empty with the error set on failure.
std::wstring FullPath(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return {};
  full.resize(written);
  return full;
}

// The path an open handle's file has once every link is followed, without the "\\?\" prefix.
std::wstring FinalPath(HANDLE handle) {
  const DWORD n = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return {};
  std::wstring final(n, L'\0');
  const DWORD written = GetFinalPathNameByHandleW(handle, final.data(), n, FILE_NAME_NORMALIZED);
  if (written == 0 || written >= n) return {};
  final.resize(written);
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + final.substr(7);
  if (final.rfind(L"\\\\?\\", 0) == 0) return final.substr(4);
  return final;
}

// Creates the exclusive temporary in the folder under an unpredictable name: returns its
// handle, or INVALID_HANDLE_VALUE with the system's error set.
HANDLE CreateTemporary(const std::wstring& folder, wchar_t* path) {
  unsigned char random[8] = {};
  if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    for (unsigned char& b : random)
      b = static_cast<unsigned char>(std::rand());
  std::wstring name = L".explosions-";
  for (const unsigned char b : random) {
    name += L"0123456789abcdef"[b >> 4];
    name += L"0123456789abcdef"[b & 15];
  }
  const std::wstring full = Join(folder, name + L".tmp");
  if (full.size() + 1 > LongestPath) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  std::memcpy(path, full.c_str(), (full.size() + 1) * sizeof(wchar_t));
  // CREATE_NEW: an existing name, a link included, is never opened.
  // Shared for deletion only, so that the console handler can remove it while it is open.
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void ReleaseSlot(Output& o) {
  if (o.slot < 0) return;
  Guarded guard;
  DeleteFileW(Temporaries[o.slot].path);
  Temporaries[o.slot].used = false;
  o.slot = -1;
}

// Ctrl+C, Ctrl+Break and the console's close: the temporaries go, then the system ends the
// program as it would have without the handler. Guard stays taken, so no new one appears.
BOOL WINAPI OnConsoleControl(DWORD) {
  InitOnceExecuteOnce(&GuardReady, MakeGuard, nullptr, nullptr);
  EnterCriticalSection(&Guard);
  RemoveOutputTemporaries();
  return FALSE;
}

std::string Identity(const BY_HANDLE_FILE_INFORMATION& info) {
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

// Opens an existing path's file, following every link, only to ask about it: its final path
// and information, or the reason it cannot be a target.
std::string FollowToFile(const std::wstring& path, DWORD attributes, std::wstring* target,
                         BY_HANDLE_FILE_INFORMATION* info) {
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool dangling = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                          (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    return dangling ? "a symbolic link to nothing" : SystemReason(error);
  }
  const bool disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info);
  *target = disk ? FinalPath(h) : std::wstring();
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!disk) return "it is not a regular file";
  if (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  if (target->empty()) return SystemReason(error);
  return "";
}

// A path that exists: a regular file, reached through any links, that may be written.
std::string CheckExistingTarget(Output& o, const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  BY_HANDLE_FILE_INFORMATION info{};
  const std::string reason = FollowToFile(path, attributes, &o.target, &info);
  if (!reason.empty()) return reason;
  o.identity = Identity(info);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
  // Replacing one name of a file with several would leave the others on the old bytes.
  if (info.nNumberOfLinks > 1)
    return "it has " + std::to_string(info.nNumberOfLinks) +
           " hard links, and a new file would part them";
  const HANDLE w = CreateFileW(o.target.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (w == INVALID_HANDLE_VALUE) return SystemReason(GetLastError());
  CloseHandle(w);
  return "";
}

// A path with nothing there yet (error: why it has no attributes): not a device name, in a
// folder that exists.
std::string CheckNewTarget(Output& o, const std::wstring& path, DWORD error) {
  if (error != ERROR_FILE_NOT_FOUND) return SystemReason(error);
  // Reserved device names ("NUL", "CON") have no attributes but open as devices.
  const HANDLE h =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return "it is not a regular file";
  }
  // The whole path made absolute as the system reads it, so that a drive-relative "D:x.png"
  // names x.png in that drive's current folder rather than a stream of a file called "D".
  const std::wstring full = FullPath(path);
  if (full.empty()) return SystemReason(GetLastError());
  // The folder exists: its final path (every link followed, no "\\?\" prefix, the letters'
  // case as the disk has it) with the name is one spelling of the new file, however given.
  const std::wstring given = FolderOf(full);
  const HANDLE folder = CreateFileW(given.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return SystemReason(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const bool isFolder = GetFileInformationByHandle(folder, &info) &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  const std::wstring final = isFolder ? FinalPath(folder) : std::wstring();
  const DWORD finalError = GetLastError();
  CloseHandle(folder);
  if (!isFolder) return SystemReason(ERROR_DIRECTORY);
  if (final.empty()) return SystemReason(finalError);
  o.target = Join(final, full.substr(full.find_last_of(L"\\/") + 1));
  return "";
}

// A trial temporary proves the folder takes new files (permission, a read-only disk). It has
// no entry in the table, so the console handler waits until it is gone.
std::string ProveFolderTakesFiles(const std::wstring& folder) {
  Guarded guard;
  static wchar_t trial[LongestPath];
  const HANDLE h = CreateTemporary(folder, trial);
  if (h == INVALID_HANDLE_VALUE) return SystemReason(GetLastError());
  CloseHandle(h);
  DeleteFileW(trial);
  return "";
}

} // namespace

std::string ResolveOutputTarget(Output& o) {
  const std::wstring path = Wide(o.path);
  if (path.empty()) return "the path is empty";
  if (IsSeparator(path.back())) return "the path names a folder";
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const DWORD error = GetLastError();
  const std::string reason = attributes != INVALID_FILE_ATTRIBUTES
                                 ? CheckExistingTarget(o, path, attributes)
                                 : CheckNewTarget(o, path, error);
  if (!reason.empty()) return reason;
  o.folder = FolderOf(o.target);
  return ProveFolderTakesFiles(o.folder);
}

std::string StandardOutputIdentity() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION info{};
  if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(out, &info))
    return "";
  return Identity(info);
}

bool SameOutputTarget(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

void PrepareStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

FILE* OpenOutputTemporary(Output& o, std::string* reason) {
  Guarded guard;
  int slot = 0;
  while (slot < TemporarySlots && Temporaries[slot].used)
    ++slot;
  if (slot == TemporarySlots) {
    *reason = "too many files open at once";
    return nullptr;
  }
  const HANDLE h = CreateTemporary(o.folder, Temporaries[slot].path);
  if (h == INVALID_HANDLE_VALUE) {
    *reason = SystemReason(GetLastError());
    return nullptr;
  }
  Temporaries[slot].used = true;
  o.slot = slot;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
  FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (file == nullptr) {
    *reason = Reason(errno != 0 ? errno : EIO);
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(h);
    ReleaseSlot(o);
  }
  return file;
}

std::string PlaceOutputTemporary(Output& o) {
  FILE* file = o.file;
  o.file = nullptr;
  std::string reason;
  // On the disk before it replaces anything: a crash later leaves the old file or the new.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (!FlushFileBuffers(handle)) reason = SystemReason(GetLastError());
  if (std::fclose(file) != 0 && reason.empty()) reason = Reason(errno != 0 ? errno : EIO);
  const DWORD attributes = GetFileAttributesW(o.target.c_str());
  if (reason.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    reason = "it is no longer a regular file";
  Guarded guard;
  if (reason.empty() && !MoveFileExW(Temporaries[o.slot].path, o.target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    reason = SystemReason(GetLastError());
  if (!reason.empty()) {
    ReleaseSlot(o);
    return reason;
  }
  Temporaries[o.slot].used = false;
  o.slot = -1;
  return "";
}

void DropOutputTemporary(Output& o) {
  std::fclose(o.file);
  o.file = nullptr;
  ReleaseSlot(o);
}

// Also called from the console handler's thread and the out-of-memory handler: no allocation.
void RemoveOutputTemporaries() {
  for (TemporarySlot& slot : Temporaries)
    if (slot.used) {
      DeleteFileW(slot.path);
      slot.used = false;
    }
}

void InstallOutputSignalHandlers() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
