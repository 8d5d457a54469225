// Files by name, over the system's own calls: query-only handles, new files
// and the C runtime's descriptors over them, flushing, an atomic and durable
// replace, removal.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include <io.h>

#include "state.h"

namespace {

// Carries out the platform's file calls with Linux system calls. CreateFileA wraps a descriptor in
// a heap-allocated QueryHandle, the other handle calls unwrap it through FromHandle, and
// CloseHandle ends both. To replace a file, GetTempFileNameA makes a private one in the target's
// folder and MoveFileExA gives it its permissions, flushes it if asked and renames it, in that
// order. Failures that report a reason set this per-thread error and errno together through
// FailWith; success leaves the old error in place, so it means something only after a failure.
thread_local DWORD last_error = ERROR_SUCCESS;

// The platform's error for the system's errno, which stays set as well.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_BUFFER_OVERFLOW;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ELOOP: return ERROR_ACCESS_DENIED;
    default: return ERROR_WRITE_FAULT;
  }
}

// Result is deduced from the last argument, so callers return a failure in one statement. DWORD{0}
// and UINT{0} are spelled out below because a plain 0 would deduce int.
template <typename Result>
Result FailWith(DWORD error, int system_error, Result result) {
  last_error = error;
  errno = system_error;
  return result;
}

// Call this directly after the failed system call: a close or free in between could replace errno.
template <typename Result>
Result FailFromErrno(Result result) {
  return FailWith(ErrorFromErrno(errno), errno, result);
}

// A handle is its descriptor plus one, so that neither null nor
// INVALID_HANDLE_VALUE is ever one.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }

// The descriptor under a handle, or -1.
int DescriptorOf(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return -1;
  const intptr_t fd = reinterpret_cast<intptr_t>(handle) - 1;
  return fd >= 0 && fd <= INT32_MAX ? static_cast<int>(fd) : -1;
}

// The files CreateFileA made new and nobody has moved or deleted yet, in
// slots a signal handler may read: a slot's name is complete before the slot
// is marked live.
enum SlotState : int { kFree, kFilling, kLive };
struct NewFile {
  std::atomic<int> state{kFree};
  char name[MAX_PATH];
};
NewFile new_files[8];
static_assert(std::atomic<int>::is_always_lock_free);

// Remembers `name` for RemoveNewFiles; with every slot taken it is not.
void RememberNewFile(const char *name) {
  for (NewFile &slot : new_files) {
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
    std::snprintf(slot.name, sizeof slot.name, "%s", name);
    slot.state.store(kLive);
    return;
  }
}

void ForgetNewFile(const char *name) {
  for (NewFile &slot : new_files) {
    if (slot.state.load() == kLive && std::strcmp(slot.name, name) == 0) slot.state.store(kFree);
  }
}

mode_t CurrentUmask() {
  // The mask can only be read by setting it, so it is put to 0 and restored at once. It belongs to
  // the whole process, not the thread.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// fsync(2), where a file system that keeps nothing to flush says so.
bool Flushed(int fd) {
  return fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EROFS;
}

// Gives the open file the permissions of the place it is moved to: those of
// `replaced`, owner and group first (chown clears the set-id bits), or, with
// no file there, those of a new file. An owner or group the process may not
// give is left as it is.
void TakePermissions(int fd, const struct stat *replaced) {
  if (!replaced) {
    // With a umask of 022 a new file gets 0644 in place of the owner-only mode mkstemps gave it.
    fchmod(fd, 0666 & ~CurrentUmask());
    return;
  }
  // Changing the owner usually takes privilege. When the pair is refused the group alone is tried,
  // -1 leaving the owner as it is.
  if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
    static_cast<void>(fchown(fd, static_cast<uid_t>(-1), replaced->st_gid));
  }
  fchmod(fd, replaced->st_mode & 07777);
}

// Flushes the folder holding `name`, so a rename in it is on the disk.
void FlushFolderOf(const char *name) {
  const char *slash = std::strrchr(name, '/');
  // "a.gif" gives ".", "/a.gif" gives "/" and "out/a.gif" gives "out".
  const std::string folder = !slash ? "." : slash == name ? "/" : std::string(name, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened by now, so a folder that cannot be opened or flushed is not
  // reported.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

namespace {

// A new file of its owner's alone, never one that is there, nor where a
// link points.
HANDLE CreateNewFile(LPCSTR name) {
  if (winstub::internal::FaultDue(winstub::Fault::kTempFile)) {
    return FailWith(ERROR_DISK_FULL, ENOSPC, INVALID_HANDLE_VALUE);
  }
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return errno == EEXIST ? FailWith(ERROR_FILE_EXISTS, EEXIST, INVALID_HANDLE_VALUE)
                           : FailFromErrno(INVALID_HANDLE_VALUE);
  }
  RememberNewFile(name);
  return HandleOf(fd);
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES *, DWORD disposition,
                   DWORD flags, HANDLE) {
  if (!name) return FailWith(ERROR_INVALID_NAME, EINVAL, INVALID_HANDLE_VALUE);
  if (disposition == CREATE_NEW && access == GENERIC_WRITE) return CreateNewFile(name);
  if ((access != 0 && access != GENERIC_WRITE) || disposition != OPEN_EXISTING) {
    return FailWith(ERROR_CALL_NOT_IMPLEMENTED, ENOSYS, INVALID_HANDLE_VALUE);
  }
  // O_PATH opens anything, a pipe included, without blocking or reading.
  const int fd = open(name, (access ? O_WRONLY : O_PATH) | O_CLOEXEC);
  if (fd < 0) return FailFromErrno(INVALID_HANDLE_VALUE);
  struct stat status;
  if (fstat(fd, &status) != 0 ||
      (S_ISDIR(status.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS))) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    close(fd);
    return FailWith(ErrorFromErrno(error), error, INVALID_HANDLE_VALUE);
  }
  return HandleOf(fd);
}

BOOL CloseHandle(HANDLE handle) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return FailWith(ERROR_INVALID_NAME, EBADF, FALSE);
  close(fd);
  return TRUE;
}

int _open_osfhandle(intptr_t handle, int) {
  const int fd = DescriptorOf(reinterpret_cast<HANDLE>(handle));
  if (fd < 0) errno = EBADF;
  return fd;
}

int _close(int fd) { return close(fd); }

FILE *_fdopen(int fd, const char *mode) { return fdopen(fd, mode); }

BOOL FlushFileBuffers(HANDLE handle) {
  const int fd = DescriptorOf(handle);
  if (fd < 0) return FailWith(ERROR_INVALID_NAME, EBADF, FALSE);
  return Flushed(fd) ? TRUE : FailFromErrno(FALSE);
}

DWORD GetFileType(HANDLE handle) {
  const int fd = DescriptorOf(handle);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info) {
  const int fd = DescriptorOf(handle);
  struct stat status;
  if (fd < 0 || !info) return FailWith(ERROR_INVALID_NAME, EBADF, FALSE);
  if (fstat(fd, &status) != 0) return FailFromErrno(FALSE);
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // Devices and inodes are wider than the platform's fields: fold them in.
  const uint64_t device = static_cast<uint64_t>(status.st_dev);
  const uint64_t inode = static_cast<uint64_t>(status.st_ino);
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  info->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  info->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
  info->nFileIndexLow = static_cast<DWORD>(inode);
  info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(size);
  info->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  struct stat status;
  if (!name || stat(name, &status) != 0) return FailFromErrno(INVALID_FILE_ATTRIBUTES);
  if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Writability is asked for this process, so one file can be read-only for one user and normal
  // for another.
  return access(name, W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD buffer_bytes, LPSTR buffer, LPSTR *file_part) {
  if (!name || !*name) return FailWith(ERROR_INVALID_NAME, EINVAL, DWORD{0});
  std::string full;
  if (name[0] != '/') {
    char *folder = getcwd(nullptr, 0);
    if (!folder) return FailFromErrno(DWORD{0});
    full = folder;
    free(folder);
    if (full.back() != '/') full += '/';
  }
  full += name;
  // The size needed counts the NUL, the length returned on success does not. For a.gif in /tmp, a
  // 10-byte buffer stays unwritten and 11 is returned; an 11-byte one is filled and 10 is
  // returned.
  if (full.size() + 1 > buffer_bytes || !buffer) return static_cast<DWORD>(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (file_part) {
    // The full name holds at least one slash, so strrchr finds one. A name ending in a slash has
    // no file part and gives null.
    char *last = std::strrchr(buffer, '/') + 1;
    *file_part = *last ? last : nullptr;
  }
  return static_cast<DWORD>(full.size());
}

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  if (!folder || !name) return FailWith(ERROR_INVALID_NAME, EINVAL, UINT{0});
  if (unique == 0) return FailWith(ERROR_CALL_NOT_IMPLEMENTED, ENOSYS, UINT{0});
  std::string path = folder;
  if (path.empty()) path = ".";
  if (path.back() != '/') path += '/';
  path += std::string(prefix ? prefix : "").substr(0, 3);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", unique & 0xFFFFu);
  path += digits;
  path += ".tmp";
  if (path.size() + 1 > MAX_PATH) return FailWith(ERROR_BUFFER_OVERFLOW, ENAMETOOLONG, UINT{0});
  std::memcpy(name, path.c_str(), path.size() + 1);
  return unique;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to) return FailWith(ERROR_INVALID_NAME, EINVAL, FALSE);
  if (winstub::internal::FaultDue(winstub::Fault::kMoveFile)) {
    return FailWith(ERROR_ACCESS_DENIED, EACCES, FALSE);
  }
  struct stat replaced;
  const bool exists = stat(to, &replaced) == 0;
  if (exists && !(flags & MOVEFILE_REPLACE_EXISTING)) {
    return FailWith(ERROR_ALREADY_EXISTS, EEXIST, FALSE);
  }
  // The name is opened as it is: a link put in the file's place, or another
  // name of some other file, is not given the place's permissions.
  const int fd = open(from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailFromErrno(FALSE);
  struct stat moved;
  if (fstat(fd, &moved) != 0 || !S_ISREG(moved.st_mode) || moved.st_nlink > 1) {
    close(fd);
    return FailWith(ERROR_ACCESS_DENIED, EPERM, FALSE);
  }
  TakePermissions(fd, exists && S_ISREG(replaced.st_mode) ? &replaced : nullptr);
  const bool write_through = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  if (write_through && !Flushed(fd)) {
    const int error = errno;
    close(fd);
    return FailWith(ErrorFromErrno(error), error, FALSE);
  }
  close(fd);
  if (rename(from, to) != 0) return FailFromErrno(FALSE);
  ForgetNewFile(from);
  if (write_through) FlushFolderOf(to);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name) return FailWith(ERROR_INVALID_NAME, EINVAL, FALSE);
  ForgetNewFile(name);
  if (unlink(name) != 0) return FailFromErrno(FALSE);
  return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void winstub::RemoveNewFiles() {
  for (NewFile &slot : new_files) {
    if (slot.state.load() == kLive) unlink(slot.name);
  }
}

// A null string compares as an empty one. Only the sign of the result has meaning.
int lstrcmpiA(LPCSTR a, LPCSTR b) { return strcasecmp(a ? a : "", b ? b : ""); }

DWORD GetLastError() { return last_error; }
