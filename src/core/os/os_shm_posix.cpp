/*
 * Creates or opens a named POSIX shared memory block and maps it. OpenSharedMemory fills a
 * SharedMemoryMapping only on full success, and CloseSharedMemory undoes it; both build the object
 * name with ObjectName, so they must be given the same name.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/os/os_shm.h"

namespace tavik::os {

namespace {

// "/name": one leading slash and no other.
int ObjectName(const char* name, char (&out)[NAME_MAX + 1]) {
    if (!name) return EINVAL;
    // "game" and "/game" both become "/game", so either form reaches the same block.
    if (name[0] == '/') ++name;
    if (!name[0] || strchr(name, '/')) return EINVAL;
    const int n = snprintf(out, sizeof(out), "/%s", name);
    return n > 0 && static_cast<size_t>(n) < sizeof(out) ? 0 : ENAMETOOLONG;
}

int Fail(int fd, const char* objectName, bool created) {
    // Taken first, because close and shm_unlink may overwrite errno.
    const int error = errno;
    close(fd);
    if (created) shm_unlink(objectName);
    return error;
}

}  // namespace

int OpenSharedMemory(const char* name, u64 size, SharedMemoryMapping* out) {
    *out = {};
    char objectName[NAME_MAX + 1];
    if (const int error = ObjectName(name, objectName)) return error;
    if (size == 0 || size > static_cast<u64>(SSIZE_MAX)) return EINVAL;

    int fd = -1;
    bool created = false;
    // The block can vanish between a failed create and the open: try again, a few times.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        // O_EXCL makes creation fail when the name exists, which tells the creator, who sets the
        // size and later removes the name, from a process that merely joins.
        fd = shm_open(objectName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST) return errno;
        fd = shm_open(objectName, O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno != ENOENT) return errno;
    }
    if (fd < 0) return ENOENT;

    if (created) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) return Fail(fd, objectName, true);
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0) return Fail(fd, objectName, false);
        if (static_cast<u64>(st.st_size) < size) {
            // Fail is not used here: fstat succeeded, so errno holds no reason for the refusal.
            close(fd);
            return EINVAL;
        }
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return Fail(fd, objectName, created);
    out->handle = fd;
    out->view = view;
    out->created = created;
    return 0;
}

// The size must be the one given to OpenSharedMemory, since the mapping does not record it. The
// reset at the end makes a second call do nothing.
void CloseSharedMemory(const char* name, u64 size, SharedMemoryMapping* mapping) {
    if (mapping->view) munmap(mapping->view, size);
    if (mapping->handle >= 0) close(mapping->handle);
    char objectName[NAME_MAX + 1];
    // Removing the name leaves existing mappings in other processes working; only new opens stop
    // finding the block.
    if (mapping->created && ObjectName(name, objectName) == 0) shm_unlink(objectName);
    *mapping = {};
}

}  // namespace tavik::os
