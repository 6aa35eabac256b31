#ifndef TESSALOAM_SERVE_OUTCOME_H
#define TESSALOAM_SERVE_OUTCOME_H

#include <string>
#include <utility>

// What became of a change handed to the world, in the world's terms: the routes alone say it in
// HTTP.
struct Outcome {
    enum class Kind {
        saved,
        badStroke,        // it names a node that no mod defines
        worldReplaced,    // the world is not the one it was made on, or there is none
        recordUnreadable, // world/edits or world/history cannot be read, or is no record
        refused,          // a file it would write leads where no world file may be written
        nothingToDo,      // an undo or a redo of a page that has none left
        notWritten,       // the files cannot be written
        stopping,         // the server stops and takes no more
    };
    Outcome() = default;
    Outcome(Kind kind, std::string reason) : kind(kind), reason(std::move(reason)) {}

    Kind kind = Kind::saved;
    std::string reason; // for one that is not saved: why, in a sentence without a full stop
    // For one saved: the serial of the first page that shows it, which the event stream may
    // bring to a page after this answer does.
    long shownIn = 0;
    long entry = 0;   // for one saved: its entry in the history
    std::string said; // for one saved: what the page says of it, when not only that it is saved
};

#endif
