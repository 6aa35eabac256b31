#ifndef TESSALOAM_SERVE_OUTCOME_H
#define TESSALOAM_SERVE_OUTCOME_H

#include <string>

// What became of a change handed to the world, in the world's terms: the routes alone say it in
// HTTP.
struct Outcome {
    enum class Kind {
        saved,
        badStroke,        // it names a node that no mod defines
        worldReplaced,    // the world is not the one it was made on, or there is none
        recordUnreadable, // world/edits cannot be read, or is no record
        refused,          // a file it would write leads where no world file may be written
        notWritten,       // the files cannot be written
        stopping,         // the server stops and takes no more
    };
    Kind kind = Kind::saved;
    std::string reason; // for one that is not saved: why, in a sentence without a full stop
    // For one saved: the serial of the first page that shows it, which the event stream may
    // bring to a page after this answer does.
    long shownIn = 0;
};

#endif
