#include "hostnames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The machine as the hosts see it: what it is called now, how often it was asked, and a clock
// that moves only when a test moves it.
struct Machine {
    std::vector<std::string> names = {"localhost", "box", "192.0.2.1"};
    int reads = 0;
    Clock::time_point now{};

    KnownHosts hosts() {
        return KnownHosts([this] { return reads++, names; }, 7750, [this] { return now; });
    }
};

} // namespace

TEST(HostnamesTest, KnownHostsAreAnsweredWithoutReadingAgain) {
    Machine machine;
    KnownHosts hosts = machine.hosts();
    machine.now += std::chrono::hours(1);
    for (const char* host : {"localhost:7750", "BOX:7750", "Box:7750", "192.0.2.1:7750"})
        EXPECT_TRUE(hosts.knows(host)) << host;
    EXPECT_EQ(machine.reads, 1);
}

TEST(HostnamesTest, AHostTheMachineGainedIsLearnedAtMostOnceASecond) {
    struct Case {
        const char* what;
        std::chrono::milliseconds after;
        const char* host;
        bool known;
        int reads;
    };
    const Case cases[] = {
        {"read again a second on", std::chrono::milliseconds(1000), "198.51.100.7:7750", true, 2},
        {"in the same second, not read", std::chrono::milliseconds(999), "198.51.100.7:7750", false,
         1},
        {"a new name, in any case", std::chrono::milliseconds(5000), "NewName:7750", true, 2},
        {"read, and still a stranger", std::chrono::milliseconds(5000), "attacker.example:7750",
         false, 2},
        {"a known name on another port", std::chrono::milliseconds(5000), "box:7751", false, 2},
        {"a gained address without its port", std::chrono::milliseconds(5000), "198.51.100.7",
         false, 2},
    };
    for (const Case& c : cases) {
        Machine machine;
        KnownHosts hosts = machine.hosts();
        machine.names.push_back("198.51.100.7");
        machine.names.push_back("newname");
        machine.now += c.after;
        EXPECT_EQ(hosts.knows(c.host), c.known) << c.what;
        EXPECT_EQ(machine.reads, c.reads) << c.what;
    }
}

TEST(HostnamesTest, AFloodOfStrangeHostsReadsOnceASecond) {
    Machine machine;
    KnownHosts hosts = machine.hosts();
    machine.now += std::chrono::seconds(1);
    for (int i = 0; i < 100; i++)
        EXPECT_FALSE(hosts.knows("attacker" + std::to_string(i) + ".example:7750"));
    EXPECT_EQ(machine.reads, 2);
    // Once the second has passed, a host gained meanwhile is learned.
    machine.names.push_back("198.51.100.7");
    EXPECT_FALSE(hosts.knows("198.51.100.7:7750"));
    machine.now += std::chrono::seconds(1);
    EXPECT_TRUE(hosts.knows("198.51.100.7:7750"));
    EXPECT_EQ(machine.reads, 3);
}

TEST(HostnamesTest, AnAddressTheMachineLostIsForgottenAtTheNextRead) {
    Machine machine;
    KnownHosts hosts = machine.hosts();
    machine.names = {"localhost", "box"};
    machine.now += std::chrono::seconds(1);
    EXPECT_FALSE(hosts.knows("attacker.example:7750"));
    EXPECT_FALSE(hosts.knows("192.0.2.1:7750"));
    EXPECT_TRUE(hosts.knows("box:7750"));
}

TEST(HostnamesTest, FixedHostsAreNeverReadAgain) {
    KnownHosts hosts({"127.0.0.1", "localhost"}, 7750);
    EXPECT_TRUE(hosts.knows("LOCALHOST:7750"));
    EXPECT_TRUE(hosts.knows("127.0.0.1:7750"));
    EXPECT_FALSE(hosts.knows("127.0.0.2:7750"));
    EXPECT_FALSE(hosts.knows("localhost:7751"));
}

// Requests are answered on many threads: those that meet the same new host together read the
// machine once between them, and each of them is let in.
TEST(HostnamesTest, ThreadsThatMeetANewHostTogetherReadOnce) {
    std::atomic<int> reads{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> gained{false};
    KnownHosts hosts(
        [&] {
            reads++;
            if (++inside > 1)
                overlapped = true;
            // Long enough that a thread let through beside this one would be seen here.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            inside--;
            std::vector<std::string> names = {"localhost"};
            if (gained)
                names.emplace_back("198.51.100.7");
            return names;
        },
        7750,
        [&] { return Clock::time_point{} + (gained ? std::chrono::hours(1) : Clock::duration{}); });
    gained = true;
    std::atomic<int> known{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            if (hosts.knows("198.51.100.7:7750"))
                known++;
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(known, 8);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(reads, 2);
}
