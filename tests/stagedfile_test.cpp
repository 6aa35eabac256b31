// The staged file and its leftovers as functions: what a writer that could not make its file
// gets from close(), and which staged files a remover takes for a stopped run's.
#include "support.h"

#include "leftovers.h"
#include "stagedfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A staged file made by hand and held as its writer holds it, on a descriptor of its own.
int held(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    return fd;
}

TEST(StagedFileTest, CloseWithoutAStreamSaysWhyItCouldNotBeMadeAndTouchesNoOtherStream) {
    TempDir dir;
    // Another stream with data waiting in its buffer, which a flush of every stream would write.
    std::FILE* other = std::fopen("other", "w");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(setvbuf(other, nullptr, _IOFBF, 4096), 0);
    ASSERT_GT(std::fputs("waiting", other), 0);

    const struct {
        const char* what;
        std::string destination;
        int error;
    } cases[] = {
        {"a missing directory", "missing/map", ENOENT},
        {"a directory it may not write", "locked/map", EACCES},
        {"a chain of links that never ends", "loop", ELOOP},
    };
    ASSERT_EQ(mkdir("locked", 0555), 0);
    ASSERT_EQ(symlink("loop", "loop"), 0);
    for (const auto& c : cases) {
        if (c.error == EACCES && geteuid() == 0)
            continue; // root writes where it likes
        StagedFile file(c.destination);
        ASSERT_EQ(file.stream, nullptr) << c.what;
        errno = 0;
        EXPECT_FALSE(file.close()) << c.what;
        EXPECT_EQ(errno, c.error) << c.what << ": " << std::strerror(errno);
        EXPECT_FALSE(file.close()) << c.what << ", a second time";
        EXPECT_EQ(errno, c.error) << c.what << ", a second time";
    }
    EXPECT_EQ(readFile("other"), "") << "close() flushed another stream";
    ASSERT_EQ(std::fclose(other), 0);
    EXPECT_EQ(readFile("other"), "waiting");
    EXPECT_EQ(listDir("."), (std::set<std::string>{"other", "locked", "loop"}));
}

// A writer holds its staged file from its making to the rename: after close(), between the last
// write and the commit, a second writer of the same file still leaves it alone.
TEST(StagedFileTest, AStagedFileIsHeldUntilItIsRenamed) {
    TempDir dir;
    writeFile("pic.png", "earlier");
    StagedFile file("pic.png");
    ASSERT_NE(file.stream, nullptr);
    ASSERT_GT(std::fputs("new", file.stream), 0);
    const std::string temporary = file.temporary();
    for (const char* when : {"while written", "once closed"}) {
        if (std::string(when) == "once closed") {
            ASSERT_TRUE(file.close());
        }
        EXPECT_EQ(leftoversIn("."), std::vector<std::string>{}) << when;
        removeLeftovers(".", "pic.png");
        const StagedFile second("pic.png");
        EXPECT_TRUE(fileExists(temporary)) << when;
    }
    ASSERT_TRUE(file.commit()) << std::strerror(errno);
    EXPECT_EQ(readFile("pic.png"), "new");
}

// Only regular files of the destination's staged names that no writer holds are a stopped
// run's; a link is removed never, nor what it leads to.
TEST(StagedFileTest, ARemoverTakesOnlyTheStoppedRunsOwnStagedFiles) {
    TempDir dir;
    writeFile("pic.png", "earlier");
    writeFile(".pic.png.Ab3dE9.tmp", "stopped");
    writeFile(".pic.png.000000.tmp", "stopped too");
    writeFile(".other.png.Ab3dE9.tmp", "another file's");
    writeFile(".pic.png.Ab3dE.tmp", "no staged name");
    writeFile("mine", "a user's file");
    ASSERT_EQ(symlink("mine", ".pic.png.LiNk00.tmp"), 0);
    ASSERT_EQ(mkdir(".pic.png.DiR000.tmp", 0755), 0);
    const int live = held(".pic.png.LiVe00.tmp");

    EXPECT_EQ(leftoversIn(".", "pic.png"),
              (std::vector<std::string>{".pic.png.000000.tmp", ".pic.png.Ab3dE9.tmp"}));
    EXPECT_EQ(leftoversIn("."),
              (std::vector<std::string>{".other.png.Ab3dE9.tmp", ".pic.png.000000.tmp",
                                        ".pic.png.Ab3dE9.tmp"}));
    const auto before = snapshot();
    auto expected = before;
    expected.erase(".pic.png.Ab3dE9.tmp");
    expected.erase(".pic.png.000000.tmp");
    removeLeftovers(".", "pic.png");
    EXPECT_EQ(snapshot(), expected);

    // A writer that made its file just before a remover locked it finds it gone and makes
    // another; one that locked it first keeps it.
    const int fd = open(".pic.png.LiVe00.tmp", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int lock = -1;
    EXPECT_FALSE(holdStaged(fd, ".pic.png.LiVe00.tmp", lock)) << "held by another";
    EXPECT_EQ(lock, -1);
    close(live);
    ASSERT_TRUE(holdStaged(fd, ".pic.png.LiVe00.tmp", lock));
    ASSERT_GE(lock, 0);
    // Held by its own descriptor, whatever becomes of the writer's.
    close(fd);
    removeLeftovers(".", "pic.png");
    EXPECT_EQ(snapshot(), expected) << "a held file removed";
    close(lock);
    ASSERT_EQ(unlink(".pic.png.LiVe00.tmp"), 0);
    writeFile(".pic.png.LiVe00.tmp", "another file under the name");
    const int stale = open("mine", O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(holdStaged(stale, ".pic.png.LiVe00.tmp", lock)) << "its name holds another file";
    close(stale);

    // Nothing is opened that is not a regular file, so a FIFO cannot make the remover wait.
    ASSERT_EQ(mkfifo(".pic.png.FiFo00.tmp", 0644), 0);
    EXPECT_EQ(leftoversIn(".", "pic.png"), (std::vector<std::string>{".pic.png.LiVe00.tmp"}));
    removeLeftovers(".", "pic.png");
    EXPECT_EQ(listDir("."), (std::set<std::string>{"pic.png", "mine", ".other.png.Ab3dE9.tmp",
                                                   ".pic.png.Ab3dE.tmp", ".pic.png.LiNk00.tmp",
                                                   ".pic.png.DiR000.tmp", ".pic.png.FiFo00.tmp"}));
}

} // namespace
