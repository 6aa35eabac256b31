/*
 * Reads the record of a commit and turns the state of each recorded file into one warning. Reading
 * and reporting are separate steps: readCommit fills a CommitRead, which halfDone and checkCommit
 * only look at. checkCommit settles the cases that end early first, then sorts the files by state,
 * words one clause per state and picks the advice that fits them together.
 */
#include "check_commit.h"

#include "fixedtext.h"
#include "regularfile.h"
#include "text.h"
#include "worldlinks.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

constexpr FixedText<32> recordPath() {
    FixedText<32> path;
    path.append("world/").append(COMMIT_RECORD);
    return path;
}

constexpr FixedText<32> RECORD = recordPath();

const Origin COMMIT = {"commit", Section::commit};

// False for an empty list, so a missing record counts as no state at all.
bool in(const std::vector<RecordedFile>& files, RecordedFile::State state) {
    return std::any_of(files.begin(), files.end(),
                       [state](const RecordedFile& file) { return file.state == state; });
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    // The last item takes " and " and those between take a comma: of three items, the second
    // follows ", " and the third " and ".
    for (std::size_t i = 0; i < items.size(); i++)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// "a", "a, and b".
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); i++)
        text += (i == 0 ? "" : ", and ") + parts[i];
    return text;
}

} // namespace

CommitRead readCommit() {
    CommitRead commit;
    // errno must be looked at before another call can change it. When there is no record, error
    // stays 0 and files holds what the reader left, which checkCommit takes as nothing to report
    // if empty.
    if (!readCommitRecord("world", commit.files) && !nothingAt(RECORD.c_str(), errno))
        commit.error = errno;
    return commit;
}

bool halfDone(const CommitRead& commit) {
    const std::vector<RecordedFile>& recorded = commit.files;
    // Needs a mix: all files in place or all still waiting is one whole world, so false. With
    // world/seed in place and world/map waiting it is true.
    return in(recorded, RecordedFile::inPlace) &&
           (in(recorded, RecordedFile::waiting) || in(recorded, RecordedFile::lost) ||
            in(recorded, RecordedFile::otherFile));
}

void checkCommit(Report& report, const CommitRead& commit) {
    const std::vector<RecordedFile>& recorded = commit.files;
    const int error = commit.error;
    // EBADMSG stands for a record that was read but makes no sense; other errors mean that it
    // could not be read.
    if (error == EBADMSG) {
        report.warn(COMMIT, RECORD.c_str(),
                    "is not a record of a commit that worldgen or tessaloam generate can "
                    "finish: both refuse to run until it is removed");
        return;
    }
    if (error != 0) {
        report.unreadable(COMMIT, RECORD.c_str(), error);
        return;
    }
    if (recorded.empty())
        return;
    // Comes before the sorting by state, so that a record naming a destination outside
    // COMMITTED_FILES gets this warning alone and no advice on finishing it.
    if (const std::string foreign = foreignDestination(recorded, COMMITTED_FILES);
        !foreign.empty()) {
        report.warn(COMMIT, RECORD.c_str(),
                    foreignRecord(escaped(foreign), COMMITTED_FILES) +
                        ": worldgen, tessaloam generate and tessaloam serve refuse to run "
                        "until it is removed (rm world/.commit)");
        return;
    }
    std::vector<std::string> destinations, inPlace, waiting, waitingIn, lost, lostIn, other,
        otherIn;
    // Each destination goes into exactly one state's list, and its temporary into the matching
    // list at the same position, so the two read in the same order. A file in place needs no
    // temporary in the message.
    for (const RecordedFile& file : recorded) {
        const std::string destination = escaped(file.destination);
        destinations.push_back(destination);
        if (file.state == RecordedFile::inPlace) {
            inPlace.push_back(destination);
        } else if (file.state == RecordedFile::waiting) {
            waiting.push_back(destination);
            waitingIn.push_back(escaped(file.temporary));
        } else if (file.state == RecordedFile::lost) {
            lost.push_back(destination);
            lostIn.push_back(escaped(file.temporary));
        } else {
            other.push_back(destination);
            otherIn.push_back(escaped(file.temporary));
        }
    }
    std::vector<std::string> states;
    if (!inPlace.empty())
        states.push_back(listed(inPlace) +
                         (inPlace.size() == 1 ? " is the new one" : " are the new ones"));
    const bool one = waiting.size() == 1;
    // While no file is in place, the waiting ones can be called the earlier ones, as nothing was
    // replaced yet. Once one is in place, the sentence speaks of the new file instead, to contrast
    // with the clause before it.
    if (!waiting.empty() && inPlace.empty())
        states.push_back(listed(waiting) +
                         (one ? " is the earlier one, and the new one waits in "
                              : " are the earlier ones, and the new ones wait in ") +
                         listed(waitingIn));
    else if (!waiting.empty())
        states.push_back("the new " + listed(waiting) + (one ? " waits in " : " wait in ") +
                         listed(waitingIn));
    if (!lost.empty())
        states.push_back("the new " + listed(lost) + ", " + listed(lostIn) +
                         (lost.size() == 1 ? ", is gone" : ", are gone"));
    if (!other.empty())
        states.push_back("the new " + listed(other) + ", " + listed(otherIn) +
                         (other.size() == 1 ? ", is not the file that the stopped run wrote"
                                            : ", are not the files that the stopped run wrote"));
    // A stroke replaces the map and the record of edits, never the seed, which every run of
    // worldgen and tessaloam generate writes.
    const bool stroke = foreignDestination(recorded, {"world/map", "world/edits"}).empty();
    // The order of the cases matters: one lost or foreign temporary outranks everything, even for
    // a stroke, since the commit cannot then be finished. The last case is left with a run whose
    // files are all in place.
    std::string advice;
    if (in(recorded, RecordedFile::lost) || in(recorded, RecordedFile::otherFile))
        advice = "worldgen and tessaloam generate refuse to run until this record is removed, "
                 "which keeps the files as they are";
    else if (stroke)
        advice = "the next stroke or `tessaloam generate` finishes it";
    else if (in(recorded, RecordedFile::waiting))
        advice = "tessaloam generate finishes it and then makes the same world again (add "
                 "--flora if the stopped run planted flowers)";
    else
        advice = "nothing waits, and the next run of worldgen or tessaloam generate removes this "
                 "record and the earlier files";
    const std::string stopped = stroke ? "a stroke being saved was stopped"
                                       : "a run of worldgen or tessaloam generate was stopped";
    // With world/seed in place and world/map waiting in T, this reads: a run was stopped while it
    // replaced world/seed and world/map: world/seed is the new one, and the new world/map waits in
    // T; then the advice.
    report.warn(COMMIT, RECORD.c_str(),
                stopped + " while it replaced " + listed(destinations) + ": " + joined(states) +
                    "; " + advice);
}
