#include "stamps.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A file as a commit leaves it: every part set, and none equal to another, so that a part
// compared against the wrong one is seen too.
FileStamp committed() {
    FileStamp stamp;
    stamp.found = true;
    stamp.device = 2049;
    stamp.inode = 131077;
    stamp.size = 7550;
    stamp.modified = {1798970700, 250000000};
    stamp.changed = {1798970701, 750000000};
    return stamp;
}

} // namespace

// A hand edit may keep all but one part of a commit's stamp: rewritten in place with as many
// bytes, its time put back, within the same second. Each part alone tells it from the commit.
TEST(StampsTest, EachPartAloneTellsAnotherWrite) {
    EXPECT_TRUE(committed() == committed());
    const struct {
        const char* part;
        std::function<void(FileStamp&)> change;
    } cases[] = {
        {"found", [](FileStamp& s) { s.found = false; }},
        {"device", [](FileStamp& s) { s.device++; }},
        {"inode", [](FileStamp& s) { s.inode++; }},
        {"size", [](FileStamp& s) { s.size--; }},
        {"modified seconds", [](FileStamp& s) { s.modified.tv_sec++; }},
        {"modified nanoseconds", [](FileStamp& s) { s.modified.tv_nsec++; }},
        {"changed seconds", [](FileStamp& s) { s.changed.tv_sec++; }},
        {"changed nanoseconds", [](FileStamp& s) { s.changed.tv_nsec++; }},
    };
    for (const auto& each : cases) {
        FileStamp other = committed();
        each.change(other);
        EXPECT_FALSE(other == committed()) << each.part;
        EXPECT_FALSE(committed() == other) << each.part;
    }
}

// A file that is not there stamps as one that is not there.
TEST(StampsTest, TwoMissingFilesAreTheSame) {
    EXPECT_TRUE(FileStamp() == FileStamp());
}
