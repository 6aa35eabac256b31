#include "commitrecord.h"

#include "leftovers.h"
#include "links.h"
#include "regularfile.h"
#include "signals.h"
#include "stagedname.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every field ends in a zero byte, which no path holds: the header, then each file's temporary
// name, destination and inode in decimal.
const char HEADER[] = "tessaloam commit 1";
// Far more than any record of a few files; a longer file is none.
constexpr std::size_t RECORD_MAX = 1 << 16;

std::string nameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parseInode(const std::string& text, ino_t& inode) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    inode = static_cast<ino_t>(value);
    return errno == 0 && inode == value;
}

// Only a temporary name that was staged beside its own destination, so that a record written by
// hand cannot have any other file renamed.
bool parseRecord(const std::string& text, std::vector<RecordedFile>& files) {
    if (text.empty() || text.back() != '\0')
        return false;
    std::vector<std::string> fields;
    for (std::string::size_type at = 0; at < text.size();) {
        const std::string::size_type end = text.find('\0', at);
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (fields[0] != HEADER || fields.size() < 4 || (fields.size() - 1) % 3 != 0)
        return false;
    for (std::size_t i = 1; i < fields.size(); i += 3) {
        RecordedFile file = {fields[i], fields[i + 1], 0, RecordedFile::lost};
        const std::string name = nameOf(file.destination);
        if (name.empty() || directoryOf(file.temporary) != directoryOf(file.destination) ||
            stagedFor(nameOf(file.temporary)) != name || !parseInode(fields[i + 2], file.inode))
            return false;
        files.push_back(file);
    }
    return true;
}

bool holds(const std::string& path, ino_t inode) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && info.st_ino == inode;
}

// What a run of these programs stages: a regular file of its own, never a link, which a rename
// would put in place of the destination for the next writer to write through.
bool staged(const std::string& path, ino_t inode) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && info.st_ino == inode && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid();
}

RecordedFile::State stateOf(const RecordedFile& file) {
    if (holds(file.destination, file.inode))
        return RecordedFile::inPlace;
    if (staged(file.temporary, file.inode))
        return RecordedFile::waiting;
    struct stat info;
    return lstat(file.temporary.c_str(), &info) == 0 ? RecordedFile::otherFile : RecordedFile::lost;
}

// "a", "a or b", "a, b or c".
std::string eitherOf(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); i++)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// Once the record is gone, its files are staged files that nothing needs; a record that a power
// cut brings back must still find them.
bool removeRecord(const std::string& dir) {
    return unlink((dir + "/" + COMMIT_RECORD).c_str()) == 0 && syncDirectory(dir);
}

} // namespace

bool readCommitRecord(const std::string& dir, std::vector<RecordedFile>& files) {
    const std::string path = dir + "/" + COMMIT_RECORD;
    std::FILE* file = openRegular(path.c_str());
    if (file == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    std::size_t length;
    while (text.size() <= RECORD_MAX && (length = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, length);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    (void)std::fclose(file);
    if (failed) {
        errno = error;
        return false;
    }
    files.clear();
    if (text.size() > RECORD_MAX || !parseRecord(text, files)) {
        files.clear();
        errno = EBADMSG;
        return false;
    }
    for (RecordedFile& recorded : files)
        recorded.state = stateOf(recorded);
    return true;
}

std::string foreignDestination(const std::vector<RecordedFile>& files,
                               const std::vector<std::string>& names) {
    for (const RecordedFile& file : files) {
        if (std::none_of(names.begin(), names.end(), [&](const std::string& name) {
                const std::string destination = absolutePath(file.destination);
                return destination == absolutePath(name) ||
                       destination == absolutePath(followLinks(name));
            }))
            return file.destination;
    }
    return "";
}

std::string foreignRecord(const std::string& destination, const std::vector<std::string>& names) {
    return "names " + destination + ", which is not " + eitherOf(names) +
           " nor a file that their links lead to";
}

bool commitTogether(const std::string& dir, const std::vector<StagedFile*>& files,
                    std::string& failed, bool* placed, DirectorySyncs syncs) {
    if (placed != nullptr)
        *placed = false;
    // Held until the record is gone, so that no handler removes a file that the record names.
    const SignalsHeld held;
    std::string text(HEADER, sizeof HEADER);
    for (StagedFile* file : files) {
        struct stat info;
        if (!file->replaceable() || lstat(file->temporary().c_str(), &info) != 0) {
            failed = file->path;
            return false;
        }
        text += file->temporary() + '\0' + file->path + '\0' + std::to_string(info.st_ino) + '\0';
    }
    StagedFile record(dir + "/" + COMMIT_RECORD);
    if (record.stream == nullptr ||
        std::fwrite(text.data(), 1, text.size(), record.stream) != text.size() || !record.close() ||
        !record.commit()) {
        failed = record.path;
        return false;
    }
    const bool once = syncs == DirectorySyncs::onceAfterTheLast;
    // Puts back the first count files after a failure, or leaves them all for the record.
    const auto putBack = [&](std::size_t count, const std::string& which) {
        const int error = errno;
        failed = which;
        bool back = true;
        for (std::size_t j = count; j-- > 0;)
            back = files[j]->rollback() && back;
        if (!back || !removeRecord(dir)) {
            for (StagedFile* file : files)
                file->keep();
        }
        errno = error;
        return false;
    };
    for (std::size_t i = 0; i < files.size(); i++) {
        if (!(once ? files[i]->place() : files[i]->commit()))
            return putBack(i, files[i]->path);
    }
    if (once) {
        std::vector<std::string> synced;
        for (const StagedFile* file : files) {
            const std::string fileDir = directoryOf(file->path);
            if (std::find(synced.begin(), synced.end(), fileDir) != synced.end())
                continue;
            if (!syncDirectory(fileDir))
                return putBack(files.size(), file->path);
            synced.push_back(fileDir);
        }
    }
    // Every file is in place: a record that a power cut brings back finds them there, and the
    // next run only removes it. A record or a replaced file that stays is said all the same, as
    // check would report a stopped run.
    if (placed != nullptr)
        *placed = true;
    if (unlink((dir + "/" + COMMIT_RECORD).c_str()) != 0) {
        failed = dir + "/" + COMMIT_RECORD;
        return false;
    }
    for (StagedFile* file : files) {
        const std::string replaced = file->temporary();
        if (!file->removeReplaced()) {
            failed = replaced;
            return false;
        }
    }
    return true;
}

std::string finishCommit(const std::string& dir, const std::vector<std::string>& names) {
    const std::string path = dir + "/" + COMMIT_RECORD;
    std::vector<RecordedFile> files;
    if (readCommitRecord(dir, files)) {
        if (const std::string foreign = foreignDestination(files, names); !foreign.empty())
            return "cannot finish " + path + ": it " + foreignRecord(foreign, names) +
                   "; look at it, and remove it (rm " + path + ") to go on";
        const auto lost = std::find_if(files.begin(), files.end(), [](const RecordedFile& file) {
            return file.state == RecordedFile::lost || file.state == RecordedFile::otherFile;
        });
        if (lost != files.end())
            return "cannot finish " + path + ": " + lost->temporary + ", the new " +
                   lost->destination +
                   (lost->state == RecordedFile::lost
                        ? ", is gone"
                        : ", is not the file that the stopped run wrote") +
                   "; remove " + path + " to keep the files as they are";
        for (const RecordedFile& file : files) {
            if (file.state != RecordedFile::waiting)
                continue;
            if (std::rename(file.temporary.c_str(), file.destination.c_str()) != 0 ||
                !syncDirectory(directoryOf(file.destination)))
                return "cannot write " + file.destination + ": " + std::strerror(errno);
        }
        // What is left under a temporary name now is the file that a rename replaced.
        for (const RecordedFile& file : files) {
            if (unlink(file.temporary.c_str()) != 0 && errno != ENOENT)
                return "cannot remove " + file.temporary + ", the earlier " + file.destination +
                       ": " + std::strerror(errno);
        }
        if (unlink(path.c_str()) != 0)
            return "cannot remove " + path + ": " + std::strerror(errno);
    } else if (errno == EBADMSG) {
        return "cannot finish " + path +
               ": it is not a record of a commit; look at it, and remove it to go on";
    } else if (!nothingAt(path.c_str(), errno)) {
        return "cannot read " + path + ": " + openFailure(path.c_str(), errno);
    }
    removeLeftovers(dir);
    return "";
}
