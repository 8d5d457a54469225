#include "export/output_file.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The start of the temporary file's name, which the platform completes.
constexpr char kTempPrefix[] = "vtl";

// The names a folder can hold: the platform's four hexadecimal digits.
constexpr UINT kUniqueNames = 0x10000;

// The error of the call that just failed; EIO where it set none.
int LastErrorNumber() { return errno != 0 ? errno : EIO; }

// A handle that only asks what `name` is, or INVALID_HANDLE_VALUE.
HANDLE OpenToQuery(const char *name) {
  return CreateFileA(name, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// False when `name` exists and is something other than a file on disk
// (a device, a pipe, a terminal), which cannot be replaced.
bool IsReplaceable(const char *name) {
  HANDLE handle = OpenToQuery(name);
  if (handle == INVALID_HANDLE_VALUE) return true;  // no file yet
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_DISK;
}

bool FileIdentity(const char *name, BY_HANDLE_FILE_INFORMATION *info) {
  HANDLE handle = OpenToQuery(name);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const BOOL known = GetFileInformationByHandle(handle, info);
  CloseHandle(handle);
  return known != FALSE;
}

bool Exists(const char *name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

// Creates a new file in `folder` (ending in its separator) under a name no
// file or link has, writes the name to `temp_name` and returns the handle
// to write it through, or INVALID_HANDLE_VALUE. The names tried start from
// one that differs from process to process and from call to call, and go
// on past those that are taken.
HANDLE CreateFileBeside(const char *folder, char *temp_name) {
  static std::atomic<UINT> calls{0};
  const UINT start = GetCurrentProcessId() * 2654435761u + calls.fetch_add(1) * 40503u;
  for (UINT i = 0; i < kUniqueNames; ++i) {
    const UINT unique = (start + i) % kUniqueNames;
    if (unique == 0) continue;  // 0 asks the platform to make the file itself
    errno = 0;
    if (GetTempFileNameA(folder, kTempPrefix, unique, temp_name) == 0) break;
    HANDLE handle = CreateFileA(temp_name, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  temp_name[0] = '\0';
  return INVALID_HANDLE_VALUE;
}

}  // namespace

OutputFile::OutputFile(OutputFile &&other) noexcept { *this = std::move(other); }

OutputFile &OutputFile::operator=(OutputFile &&other) noexcept {
  if (this == &other) return *this;
  AbandonOutputFile(this);
  file = std::exchange(other.file, nullptr);
  handle = std::exchange(other.handle, nullptr);
  name = other.name;
  replaces = other.replaces;
  std::memcpy(temp_name, other.temp_name, sizeof temp_name);
  other.temp_name[0] = '\0';
  return *this;
}

OutputFile::~OutputFile() { AbandonOutputFile(this); }

int OpenOutputFile(const char *name, OutputFile *out) {
  *out = OutputFile{};
  out->name = name;
  errno = 0;
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return EISDIR;
  }
  if (!IsReplaceable(name)) {
    errno = 0;
    out->file = std::fopen(name, "wb");
    return out->file ? 0 : LastErrorNumber();
  }
  out->replaces = attributes != INVALID_FILE_ATTRIBUTES;
  // The platform splits off the file's name, so a folder whose code page 932
  // name has 0x5C as a second byte stays whole.
  char folder[MAX_PATH];
  LPSTR file_part = nullptr;
  errno = 0;
  const DWORD length = GetFullPathNameA(name, MAX_PATH, folder, &file_part);
  if (length >= MAX_PATH) return ENAMETOOLONG;
  if (length == 0 || !file_part) return LastErrorNumber();
  *file_part = '\0';
  HANDLE handle = CreateFileBeside(folder, out->temp_name);
  if (handle == INVALID_HANDLE_VALUE) return LastErrorNumber();
  // From here on the file is written through the handle it was created with.
  errno = 0;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    const int error = LastErrorNumber();
    CloseHandle(handle);
    AbandonOutputFile(out);
    return error;
  }
  out->file = _fdopen(fd, "wb");
  if (!out->file) {
    const int error = LastErrorNumber();
    _close(fd);
    AbandonOutputFile(out);
    return error;
  }
  out->handle = handle;
  return 0;
}

int CommitOutputFile(OutputFile *out) {
  if (!out->file) return EBADF;
  FILE *file = std::exchange(out->file, nullptr);
  errno = 0;
  int error = std::fflush(file) == 0 && !std::ferror(file) ? 0 : LastErrorNumber();
  if (!out->temp_name[0]) {
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = LastErrorNumber();
    return error;
  }
  // On the disk first, then in the output's place, while the file is still
  // the one open here: a power loss never leaves the name on missing data.
  errno = 0;
  if (error == 0 && !FlushFileBuffers(out->handle)) error = LastErrorNumber();
  errno = 0;
  if (error == 0 &&
      !MoveFileExA(out->temp_name, out->name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = LastErrorNumber();
  }
  // Closing also closes the handle; what it held is on the disk already.
  std::fclose(file);
  out->handle = nullptr;
  if (error != 0) DeleteFileA(out->temp_name);
  out->temp_name[0] = '\0';
  return error;
}

void AbandonOutputFile(OutputFile *out) {
  if (out->file) std::fclose(out->file);
  out->file = nullptr;
  out->handle = nullptr;
  if (out->temp_name[0]) DeleteFileA(out->temp_name);
  out->temp_name[0] = '\0';
}

bool IsSameFile(const char *a, const char *b) {
  // A name that is no file cannot be the other one.
  if (!Exists(a) || !Exists(b)) return false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (FileIdentity(a, &ia) && FileIdentity(b, &ib)) {
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }
  char full_a[MAX_PATH];
  char full_b[MAX_PATH];
  const DWORD na = GetFullPathNameA(a, MAX_PATH, full_a, nullptr);
  const DWORD nb = GetFullPathNameA(b, MAX_PATH, full_b, nullptr);
  return na > 0 && na < MAX_PATH && nb > 0 && nb < MAX_PATH && lstrcmpiA(full_a, full_b) == 0;
}
