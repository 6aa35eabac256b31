/*
 * Compares the text that save writes for a map, byte by byte, with text built by hand, and makes
 * streams fail to see that save returns false with errno telling why. Each test starts from a
 * reset registry holding 1000 nodes, so the index in nodelist is also the id expected in the text.
 * Maps are filled with node 0 first, which leaves only the entries set afterwards to stand out.
 */
#include "save.h"
#include "support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class SaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRegistry();
        for (int i = 0; i < 1000; i++)
            new Node("m:n" + std::to_string(i), 0, 0, 0);
    }
    void TearDown() override { resetRegistry(); }
};

TEST_F(SaveTest, EveryLineHoldsOneColumnOfIdsEachFollowedByASpace) {
    Map map;
    fill(map, nodelist[0]);
    std::string line;
    for (int y = 0; y < MAP_SIZE; y++)
        line += "0 ";
    line += "\n";
    ASSERT_EQ(line.size(), 101u);
    std::string want;
    for (int x = 0; x < MAP_SIZE; x++)
        want += line;
    EXPECT_EQ(savedText(map), want);
}

TEST_F(SaveTest, IdsAreWrittenInFullAndTransposed) {
    Map map;
    fill(map, nodelist[0]);
    map.setNode(3, 12, nodelist[7]);
    map.setNode(0, 1, nodelist[42]);
    map.setNode(49, 49, nodelist[999]);
    const std::string text = savedText(map);

    std::string zeros;
    for (int y = 0; y < MAP_SIZE; y++)
        zeros += "0 ";
    auto withEntry = [&](int y, const std::string& id) {
        // Each zero takes two characters, so for y = 12 this keeps 24 characters, writes the id
        // and resumes at 26.
        return zeros.substr(0, 2 * y) + id + " " + zeros.substr(2 * y + 2) + "\n";
    };
    std::string want;
    for (int x = 0; x < MAP_SIZE; x++) {
        if (x == 0)
            want += withEntry(1, "42");
        else if (x == 3)
            want += withEntry(12, "7");
        else if (x == 49)
            want += withEntry(49, "999");
        else
            want += zeros + "\n";
    }
    EXPECT_EQ(text, want);
}

TEST_F(SaveTest, AFailedWriteIsReported) {
    Map map;
    fill(map, nodelist[0]);
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    errno = 0;
    // The map is larger than the stream's buffer, so a write reaches the device.
    EXPECT_FALSE(save(&map, full));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);

    // Unbuffered streams that take that many bytes and then fail: at the first entry, at the
    // first line's end, and at the file's very last byte, after which nothing else could fail.
    for (const long room : {0L, 100L, 5049L}) {
        // Static, so that the lambda needs no capture and still converts to the plain function
        // pointer that io.write is.
        static long left;
        left = room;
        cookie_io_functions_t io = {};
        io.write = [](void*, const char*, size_t size) -> ssize_t {
            if (left < static_cast<long>(size)) {
                errno = ENOSPC;
                return -1;
            }
            left -= static_cast<long>(size);
            return static_cast<ssize_t>(size);
        };
        FILE* out = fopencookie(nullptr, "w", io);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(setvbuf(out, nullptr, _IONBF, 0), 0);
        errno = 0;
        EXPECT_FALSE(save(&map, out)) << room << " bytes";
        EXPECT_EQ(errno, ENOSPC) << room << " bytes";
        std::fclose(out);
    }
}

} // namespace
