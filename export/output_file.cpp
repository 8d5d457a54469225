#include "export/output_file.h"

#include <cstring>
#include <utility>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The start of the temporary file's name, which the platform completes.
constexpr char kTempPrefix[] = "vtl";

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

// Puts what was written to the closed file `name` on the disk, so a power
// loss after the replace cannot leave the output's name on missing data.
bool FlushToDisk(const char *name) {
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const BOOL flushed = FlushFileBuffers(handle);
  CloseHandle(handle);
  return flushed != FALSE;
}

}  // namespace

OutputFile::OutputFile(OutputFile &&other) noexcept { *this = std::move(other); }

OutputFile &OutputFile::operator=(OutputFile &&other) noexcept {
  if (this == &other) return *this;
  AbandonOutputFile(this);
  file = std::exchange(other.file, nullptr);
  name = other.name;
  std::memcpy(temp_name, other.temp_name, sizeof temp_name);
  other.temp_name[0] = '\0';
  return *this;
}

OutputFile::~OutputFile() { AbandonOutputFile(this); }

bool OpenOutputFile(const char *name, OutputFile *out) {
  *out = OutputFile{};
  out->name = name;
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  if (!IsReplaceable(name)) {
    out->file = std::fopen(name, "wb");
    return out->file != nullptr;
  }
  // The platform splits off the file's name, so a folder whose code page 932
  // name has 0x5C as a second byte stays whole.
  char folder[MAX_PATH];
  LPSTR file_part = nullptr;
  const DWORD length = GetFullPathNameA(name, MAX_PATH, folder, &file_part);
  if (length == 0 || length >= MAX_PATH || !file_part) return false;
  *file_part = '\0';
  if (GetTempFileNameA(folder, kTempPrefix, 0, out->temp_name) == 0) {
    out->temp_name[0] = '\0';
    return false;
  }
  out->file = std::fopen(out->temp_name, "wb");
  if (!out->file) {
    AbandonOutputFile(out);
    return false;
  }
  return true;
}

bool CommitOutputFile(OutputFile *out) {
  if (!out->file) return false;
  FILE *file = out->file;
  out->file = nullptr;
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool written = std::fclose(file) == 0 && flushed;
  if (!out->temp_name[0]) return written;
  const bool replaced = written && FlushToDisk(out->temp_name) &&
                        MoveFileExA(out->temp_name, out->name,
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  if (!replaced) DeleteFileA(out->temp_name);
  out->temp_name[0] = '\0';
  return replaced;
}

void AbandonOutputFile(OutputFile *out) {
  if (out->file) std::fclose(out->file);
  out->file = nullptr;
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
