#include "save.h"

#include "signals.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

bool save(Map* map, FILE* out) {
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            if (std::fprintf(out, "%d ", map->getNode(x, y)->id) < 0)
                return false;
        }
        if (std::fputc('\n', out) == EOF)
            return false;
    }
    return true;
}

StagedFile::StagedFile(std::string destination, std::optional<mode_t> permissions)
    : path(std::move(destination)), tempPath(path + ".XXXXXX") {
    const SignalsHeld held;
    const int fd = mkstemp(&tempPath[0]);
    if (fd < 0) {
        tempPath.clear();
        return;
    }
    (void)removeOnSignal(tempPath.c_str());
    // mkstemp creates the file private to its owner; give it the permissions that creating the
    // destination directly would have.
    if (!permissions) {
        const mode_t mask = umask(0);
        umask(mask);
        permissions = 0666 & ~mask;
    }
    if (fchmod(fd, *permissions) != 0 || (stream = fdopen(fd, "w")) == nullptr) {
        const int error = errno;
        ::close(fd);
        discard();
        errno = error;
    }
}

StagedFile::~StagedFile() {
    if (stream != nullptr)
        (void)std::fclose(stream);
    const SignalsHeld held;
    discard();
}

void StagedFile::discard() {
    if (tempPath.empty())
        return;
    unlink(tempPath.c_str());
    forgetOnSignal(tempPath.c_str());
    tempPath.clear();
}

bool StagedFile::close() {
    FILE* file = stream;
    stream = nullptr;
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        const int error = errno;
        (void)std::fclose(file);
        errno = error;
        return false;
    }
    return std::fclose(file) == 0;
}

bool StagedFile::replaceable() const {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return true;
}

bool StagedFile::commit() {
    // Held until the handler forgets the name, so that it cannot remove a file that another
    // run has since created under it.
    const SignalsHeld held;
    if (std::rename(tempPath.c_str(), path.c_str()) != 0)
        return false;
    forgetOnSignal(tempPath.c_str());
    tempPath.clear();
    return true;
}
