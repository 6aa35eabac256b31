#ifndef TESSALOAM_COMMITRECORD_H
#define TESSALOAM_COMMITRECORD_H

// Staged files that must change together, as a world's seed and map must, are moved into place
// under a record of the commit, DIR/.commit: written and synced once every file is whole and
// synced, and removed once every file is in place. A run stopped at any moment, by SIGKILL or a
// power cut, leaves either no record, and at most staged files that nothing needs, or a record
// from which the next run that takes the directory's lock finishes the commit.

#include "stagedfile.h"

#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr char COMMIT_RECORD[] = ".commit"; // the record's name in its directory

// A file that a record names, and where it stands now.
struct RecordedFile {
    std::string temporary;
    std::string destination;
    // The new file's, which tells which of the two names holds it: the rename of an exchange
    // leaves the replaced file under the temporary name.
    ino_t inode;
    // otherFile: neither name holds the new file, and the temporary name holds another one, or
    // one that no run of these programs staged (a link, a file of another user).
    enum State { waiting, inPlace, lost, otherFile } state;
};

// Reads DIR/.commit and finds where each file it names stands; false, with errno set, when there
// is none (ENOENT), when the file is not such a record (EBADMSG), or when it cannot be read.
bool readCommitRecord(const std::string& dir, std::vector<RecordedFile>& files);

// The first destination of files that the finishing program does not write, or empty: a
// destination must be one of names or the file that a name's links lead to now, so that a record
// that came with a stranger's directory cannot have any other file replaced.
std::string foreignDestination(const std::vector<RecordedFile>& files,
                               const std::vector<std::string>& names);
// Why such a record is refused: "names DESTINATION, which is not NAME or NAME nor ...".
std::string foreignRecord(const std::string& destination, const std::vector<std::string>& names);

// When commitTogether syncs the directories of the files it renames. The record is on the disk
// before the first rename either way, and finishes the renames in any order, so one sync of each
// directory after the last rename is enough; worldgen's commit keeps a sync after each.
enum class DirectorySyncs { afterEachRename, onceAfterTheLast };

// Moves the closed staged files, all recorded in dir, into place in their order, then removes the
// record and the files they replaced. On failure false, with errno set and failed naming the
// file to report. When placed is false the files are as they were before, or, when they cannot
// all be put back, the record stays and names them for the next run to finish. When placed is
// true every file is in place and only the removal of failed, the record or a replaced file,
// went wrong.
bool commitTogether(const std::string& dir, const std::vector<StagedFile*>& files,
                    std::string& failed, bool* placed = nullptr,
                    DirectorySyncs syncs = DirectorySyncs::afterEachRename);

// For a writer that holds dir's lock, before it writes anything: finishes the commit that a
// stopped run recorded there, then removes every staged file in dir that no live run holds
// (leftovers.h). names are the files that the writer writes, the only destinations a record may
// have. What to tell the user when it cannot ("cannot write world/map: REASON"), or empty.
std::string finishCommit(const std::string& dir, const std::vector<std::string>& names);

#endif
