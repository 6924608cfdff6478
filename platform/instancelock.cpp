#include "platform/instancelock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/xdg.h"

namespace {

// A folder that only we can write into: sockets and locks in a folder others
// can write would let them be replaced under us.
bool PrivateFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string UserRuntimeDir()
{
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    if (env && env[0] == '/' && PrivateFolder(env))
        return env;
    const std::string own = TempDir() + "/velor-jigsaw-" + std::to_string(::getuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return PrivateFolder(own) ? own : std::string();
}

TInstanceLock::~TInstanceLock()
{
    Release();
}

bool TInstanceLock::Acquire(const std::string& path, std::string* error)
{
    Release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    // flock locks belong to the open file: a second open, even in this
    // process, does not get it while the first holds it.
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        if (error && e != EWOULDBLOCK)
            *error = path + ": " + std::strerror(e);
        return false;
    }
    fd_ = fd;
    return true;
}

void TInstanceLock::Release()
{
    if (fd_ < 0)
        return;
    ::close(fd_); // drops the lock; the file stays for the next start
    fd_ = -1;
}
