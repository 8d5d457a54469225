// Files by name, over the system's own calls: query-only handles, flushing,
// a unique file beside another, an atomic and durable replace, removal.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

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
  // Several reasons share one platform error, so errno is the finer answer: EROFS and EBUSY both
  // read as ERROR_ACCESS_DENIED. An errno not listed, such as EIO, becomes ERROR_WRITE_FAULT even
  // if the failing call wrote nothing.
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

struct QueryHandle {
  int fd;
};

// Null and INVALID_HANDLE_VALUE both become null, so callers need one test. Other values are taken
// as live handles without a check.
QueryHandle *FromHandle(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE ? static_cast<QueryHandle *>(handle) : nullptr;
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

// Failure is INVALID_HANDLE_VALUE, not null, so callers must test for that. Share mode, security
// and template are ignored.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES *, DWORD disposition,
                   DWORD flags, HANDLE) {
  if (!name) return FailWith(ERROR_INVALID_NAME, EINVAL, INVALID_HANDLE_VALUE);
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
  QueryHandle *handle = new (std::nothrow) QueryHandle{fd};
  // Nothing owns the descriptor until the handle exists, so it would leak if it were not closed
  // here.
  if (!handle) {
    close(fd);
    return FailWith(ERROR_NOT_ENOUGH_MEMORY, ENOMEM, INVALID_HANDLE_VALUE);
  }
  return handle;
}

BOOL CloseHandle(HANDLE handle) {
  QueryHandle *h = FromHandle(handle);
  if (!h) return FailWith(ERROR_INVALID_NAME, EBADF, FALSE);
  close(h->fd);
  delete h;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  QueryHandle *h = FromHandle(handle);
  if (!h) return FailWith(ERROR_INVALID_NAME, EBADF, FALSE);
  return Flushed(h->fd) ? TRUE : FailFromErrno(FALSE);
}

DWORD GetFileType(HANDLE handle) {
  QueryHandle *h = FromHandle(handle);
  struct stat status;
  // A bad handle and a failed fstat both give FILE_TYPE_UNKNOWN and leave the last error alone.
  if (!h || fstat(h->fd, &status) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info) {
  QueryHandle *h = FromHandle(handle);
  struct stat status;
  if (!h || !info) return FailWith(ERROR_INVALID_NAME, EBADF, FALSE);
  if (fstat(h->fd, &status) != 0) return FailFromErrno(FALSE);
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // Devices and inodes are wider than the platform's fields: fold them in.
  const uint64_t device = static_cast<uint64_t>(status.st_dev);
  const uint64_t inode = static_cast<uint64_t>(status.st_ino);
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  // The XOR lets the upper half of the device count too: 0x100000003 becomes 2.
  info->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  info->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
  info->nFileIndexLow = static_cast<DWORD>(inode);
  // A size of 5 GiB, 0x140000000, is stored as high 1 and low 0x40000000.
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
  if (!folder || !name || unique != 0) return FailWith(ERROR_INVALID_NAME, EINVAL, UINT{0});
  if (winstub::internal::FaultDue(winstub::Fault::kTempFile)) {
    return FailWith(ERROR_DISK_FULL, ENOSPC, UINT{0});
  }
  std::string path = folder;
  if (path.empty()) path = ".";
  if (path.back() != '/') path += '/';
  path += std::string(prefix ? prefix : "").substr(0, 3);
  path += "XXXXXX.tmp";
  if (path.size() + 1 > MAX_PATH) return FailWith(ERROR_BUFFER_OVERFLOW, ENAMETOOLONG, UINT{0});
  // mkstemp makes the file private: what is written into it is nobody
  // else's to read until it is moved into place.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return FailFromErrno(UINT{0});
  close(fd);
  std::memcpy(name, path.c_str(), path.size() + 1);
  // The last ten characters are the six unique ones and ".tmp". The six are hashed into the return
  // value, wrapping on overflow, and a 0 becomes 1 because 0 means failure.
  const size_t x = path.size() - 10;
  UINT number = 0;
  for (size_t i = x; i < x + 6; ++i) number = number * 31 + static_cast<unsigned char>(path[i]);
  return number ? number : 1;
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
  const int fd = open(from, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailFromErrno(FALSE);
  // Only a regular file hands on its permissions; anything else at the target counts as a new
  // name.
  TakePermissions(fd, exists && S_ISREG(replaced.st_mode) ? &replaced : nullptr);
  const bool write_through = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  if (write_through && !Flushed(fd)) {
    // close may change errno, so the reason for the failed flush is kept first.
    const int error = errno;
    close(fd);
    return FailWith(ErrorFromErrno(error), error, FALSE);
  }
  close(fd);
  if (rename(from, to) != 0) return FailFromErrno(FALSE);
  if (write_through) FlushFolderOf(to);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  // unlink removes the name itself, so a symbolic link goes and its target stays.
  if (!name || unlink(name) != 0) return FailFromErrno(FALSE);
  return TRUE;
}

// A null string compares as an empty one. Only the sign of the result has meaning.
int lstrcmpiA(LPCSTR a, LPCSTR b) { return strcasecmp(a ? a : "", b ? b : ""); }

DWORD GetLastError() { return last_error; }
