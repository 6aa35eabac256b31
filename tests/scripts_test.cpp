// The build and CI scripts, run on copies of themselves in a temporary tree, with the tools they
// call replaced by stand-ins on PATH that record their arguments: what they would run is what
// is checked, not the build itself.
#include "support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stand-in for a tool: it appends its name and arguments as one line to the log, then exits
// with the given status.
void standIn(const std::string& name, int status = 0, const std::string& output = "") {
    writeFile("bin/" + name, "#!/bin/sh\necho \"" + name + " $*\" >>\"$STAND_IN_LOG\"\n" + output +
                                 "exit " + std::to_string(status) + "\n");
    if (chmod(("bin/" + name).c_str(), 0755) != 0)
        throw std::runtime_error("chmod " + name);
}

// A copy of the script in the working directory's scripts/, where it takes the directory as the
// project's root.
void copyScript(const std::string& name, const std::string* contents = nullptr) {
    mkdir("scripts", 0755);
    const std::string path = "scripts/" + name;
    writeFile(path,
              contents != nullptr ? *contents : readFile(std::string(SOURCE_DIR) + "/" + path));
    if (chmod(path.c_str(), 0755) != 0)
        throw std::runtime_error("chmod " + path);
}

Result runScript(const std::string& name, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& dir) {
    std::vector<std::string> argv = {"/bin/sh", "scripts/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    // A PATH of the case's own stands instead of the stand-ins' before the system's.
    bool path = false;
    for (const std::string& change : env)
        path = path || change.compare(0, 5, "PATH=") == 0;
    std::vector<std::string> environment = {"STAND_IN_LOG=" + dir + "/log"};
    if (!path)
        environment.push_back("PATH=" + dir + "/bin:/usr/bin:/bin");
    environment.insert(environment.end(), env.begin(), env.end());
    return run(argv, environment);
}

// The logged calls of one tool, each with its arguments.
std::vector<std::string> callsOf(const std::string& log, const std::string& tool) {
    std::vector<std::string> calls;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        if (line.compare(0, tool.size() + 1, tool + " ") == 0)
            calls.push_back(line);
    }
    return calls;
}

bool anyHas(const std::vector<std::string>& calls, const std::string& word) {
    for (const std::string& call : calls)
        if (call.find(word) != std::string::npos)
            return true;
    return false;
}

TEST(ScriptsTest, CiBuildsWithWarningsAsErrorsWhateverTheDirectoryWasConfiguredWith) {
    const struct {
        bool ci;
        bool configured; // build/ holds a cache from an earlier run
        bool werror;     // -DTESSALOAM_WERROR=ON is passed
    } cases[] = {
        {true, false, true},
        {true, true, true},
        {false, false, false},
        {false, true, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        copyScript("build");
        mkdir("bin", 0755);
        standIn("cmake");
        mkdir("build", 0755);
        if (c.configured)
            writeFile("build/CMakeCache.txt", "TESSALOAM_WERROR:BOOL=OFF\n");
        const std::string what = std::string(c.ci ? "CI" : "no CI") +
                                 (c.configured ? ", configured before" : ", first time");
        const Result result = runScript("build", {}, {c.ci ? "CI=true" : "CI="}, dir.path);
        ASSERT_EQ(result.status, 0) << what << ": " << result.err;
        const auto calls = callsOf(readFile("log"), "cmake");
        EXPECT_EQ(anyHas(calls, "-DTESSALOAM_WERROR=ON"), c.werror) << what;
        ASSERT_FALSE(calls.empty()) << what;
        EXPECT_NE(calls.back().find("--build build"), std::string::npos) << what;
        // The last configuration before the build is the one that holds.
        if (c.werror && calls.size() >= 2) {
            EXPECT_NE(calls[calls.size() - 2].find("-DTESSALOAM_WERROR=ON"), std::string::npos)
                << what;
        }
    }
}

// Where git cannot list the sources, the checkers would be given nothing and pass; the lint
// must fail instead, before any checker runs.
TEST(ScriptsTest, LintFailsWhereTheSourcesCannotBeListed) {
    const struct {
        const char* what;
        int gitStatus;
        const char* gitOutput;
        int status; // of the lint
        const char* message;
    } cases[] = {
        {"not a git checkout", 128,
         "echo 'fatal: not a git repository (or any of the parent directories): .git' >&2\n", 1,
         "check: cannot list the tracked files"},
        {"nothing tracked", 0, "", 1, "check: no tracked file matches"},
        {"sources listed", 0, "echo common/node.cpp; echo common/node.h\n", 0, nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        copyScript("check");
        const std::string installed = "exit 0\n";
        copyScript("install-deps", &installed);
        mkdir("bin", 0755);
        standIn("git", c.gitStatus, c.gitOutput);
        for (const char* tool : {"clang-format", "cppcheck", "shellcheck", "node", "groff",
                                 "mandoc", "cmake", "clang-tidy"})
            standIn(tool);
        mkdir("man", 0755);
        writeFile("man/x.1", "");
        // A directory configured before without warnings as errors.
        mkdir("build-asan", 0755);
        writeFile("build-asan/CMakeCache.txt", "TESSALOAM_WERROR:BOOL=OFF\n");

        const Result result = runScript("check", {"lint"}, {}, dir.path);
        const std::string log = fileExists("log") ? readFile("log") : "";
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err << log;
        if (c.message != nullptr) {
            EXPECT_NE(result.err.find(c.message), std::string::npos)
                << c.what << ": " << result.err;
            EXPECT_TRUE(callsOf(log, "clang-format").empty()) << c.what << ": " << log;
            EXPECT_TRUE(callsOf(log, "clang-tidy").empty()) << c.what << ": " << log;
        } else {
            EXPECT_EQ(callsOf(log, "clang-format"),
                      std::vector<std::string>{
                          "clang-format --dry-run -Werror common/node.cpp common/node.h"})
                << log;
            EXPECT_TRUE(anyHas(callsOf(log, "clang-tidy"), "common/node.cpp")) << log;
            // The analysers' build is held to no warnings though it was configured before.
            EXPECT_TRUE(anyHas(callsOf(log, "cmake"), "-B build-asan -DTESSALOAM_WERROR=ON"))
                << log;
        }
    }
}

// The pinned axe-core is installed by npm ci from the lock, again only once the lock is newer
// than what npm last installed, and not for a step without tests; Debian's npm is installed
// only where there is no npm.
TEST(ScriptsTest, InstallDepsBringsThePinnedAxeCoreWhereItIsMissingOrOlderThanTheLock) {
    enum Installed { NOTHING, OLDER_THAN_THE_LOCK, AS_THE_LOCK };
    const struct {
        const char* what;
        const char* level;
        Installed installed;
        bool npm;     // npm is on PATH
        bool ci;      // npm ci runs
        bool debians; // apt-get installs npm
    } cases[] = {
        {"nothing installed", "test", NOTHING, true, true, false},
        {"an older lock installed", "check", OLDER_THAN_THE_LOCK, true, true, false},
        {"the lock installed", "test", AS_THE_LOCK, true, false, false},
        {"no tests", "run", NOTHING, true, false, false},
        {"no npm", "test", NOTHING, false, true, true},
        {"no npm and no tests", "run", NOTHING, false, false, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        copyScript("install-deps");
        mkdir("bin", 0755);
        mkdir("tests", 0755);
        mkdir("tests/axe", 0755);
        mkdir("tests/axe/node_modules", 0755);
        const std::string lock = "tests/axe/package-lock.json";
        const std::string installed = "tests/axe/node_modules/.package-lock.json";
        writeFile(lock, "{}");
        if (c.installed != NOTHING) {
            writeFile(installed, "{}");
            const std::string& older = c.installed == AS_THE_LOCK ? lock : installed;
            const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, older.c_str(), longAgo, 0), 0) << c.what;
        }
        standIn("dpkg-query", 0, "printf 'install ok installed'\n");
        standIn("id", 0, "echo 0\n");
        const std::string npm = "#!/bin/sh\necho \"npm $* in ${PWD##*/}\" >>\"$STAND_IN_LOG\"\n";
        // Debian's npm, as apt-get would put it on PATH.
        standIn("apt-get", 0,
                "case \"$*\" in *install*) printf '%s' '" + npm +
                    "' >bin/npm && chmod 755 bin/npm ;; esac\n");
        if (c.npm) {
            writeFile("bin/npm", npm);
            ASSERT_EQ(chmod("bin/npm", 0755), 0);
        }
        // Only what the script runs: without npm, none is found elsewhere.
        for (const char* tool : {"dirname", "find", "chmod"})
            ASSERT_EQ(symlink((std::string("/usr/bin/") + tool).c_str(),
                              (std::string("bin/") + tool).c_str()),
                      0);
        const Result result =
            runScript("install-deps", {c.level}, {"PATH=" + dir.path + "/bin"}, dir.path);
        const std::string log = fileExists("log") ? readFile("log") : "";
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err << log;
        const auto ci = callsOf(log, "npm");
        EXPECT_EQ(ci.size(), c.ci ? 1u : 0u) << c.what << ": " << log;
        if (c.ci && !ci.empty()) {
            EXPECT_EQ(ci[0].substr(0, 7), "npm ci ") << c.what;
            EXPECT_EQ(ci[0].substr(ci[0].size() - 7), " in axe") << c.what;
        }
        EXPECT_EQ(anyHas(callsOf(log, "apt-get"), "--no-install-recommends npm"), c.debians)
            << c.what << ": " << log;
    }
}

// Where there is no sudo, as for root on a fresh machine, a command given only with it fails:
// each says what root types instead, on the same line.
TEST(ScriptsTest, EveryCommandOfTheReadmeThatNeedsSudoSaysWhatRootTypes) {
    const std::string readme = readFile(std::string(SOURCE_DIR) + "/README.md");
    bool inCode = false;
    std::size_t start = 0;
    for (std::size_t end; (end = readme.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = readme.substr(start, end - start);
        if (line.compare(0, 3, "```") == 0)
            inCode = !inCode;
        const std::size_t sudo = line.find("sudo ");
        if (!inCode || sudo == std::string::npos)
            continue;
        const std::size_t comment = line.find('#');
        const std::string command =
            line.substr(sudo + 5, line.find_last_not_of(' ', comment - 1) - sudo - 4);
        ASSERT_NE(comment, std::string::npos) << line;
        EXPECT_NE(line.find("as root: " + command, comment), std::string::npos) << line;
    }
}

} // namespace
