// The traps of tessaloam check, each a case of tests/check/: check is run as a process on the
// sound working directory that the case changes, and once in this process, which tells each
// line's checker. A case holds the lines of its own checkers, all of them and no more, so that
// a new check does not disturb the cases of others.
#include "check.h"
#include "check_cases.h"
#include "report.h"
#include "support.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <sys/stat.h>

void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

namespace {

// A world file of 50 lines of 50 entries, each id 3.
std::string soundMap() {
    std::string line;
    for (int y = 0; y < 50; y++)
        line += "3 ";
    std::string map;
    for (int x = 0; x < 50; x++)
        map += line + "\n";
    return map;
}

void makeParents(const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

void apply(const CheckCase::Step& step) {
    if (step.what == "file") {
        makeParents(step.path);
        writeFile(step.path, step.text);
    } else if (step.what == "remove") {
        ASSERT_EQ(std::remove(step.path.c_str()), 0) << step.path;
    } else if (step.what == "map line") {
        const auto line = static_cast<std::size_t>(std::stoul(step.path));
        ASSERT_TRUE(line >= 1 && line <= 50) << step.path;
        std::string map = soundMap();
        map.replace((line - 1) * 101, 101, step.text);
        writeFile("world/map", map);
    } else if (step.what == "run") {
        std::vector<std::string> command = {TESSALOAM};
        std::istringstream words(step.text);
        for (std::string word; words >> word;)
            command.push_back(word);
        const Result result = run(command);
        ASSERT_EQ(result.status, 0) << step.text << "\n" << result.err;
    } else if (step.what == "replace") {
        std::istringstream words(step.text);
        long offset = 0;
        std::size_t length = 0;
        words >> offset >> length;
        std::string text;
        if (words.get() == ' ')
            std::getline(words, text, '\0');
        std::string bytes = readFile(step.path);
        const auto at = static_cast<std::size_t>(
            offset < 0 ? static_cast<long>(bytes.size()) + offset : offset);
        ASSERT_LE(at + length, bytes.size()) << step.path;
        writeFile(step.path, bytes.replace(at, length, text));
    } else {
        FAIL() << "no step " << step.what;
    }
}

// What check says of the working directory, called in this process on a fresh registry:
// the status, and each finding as the line it prints with its checker.
struct Told {
    int status;
    std::string out;
    std::vector<Finding> findings;
};

Told checkHere() {
    resetRegistry();
    Told told;
    std::FILE* out = std::tmpfile();
    told.status = check("tessaloam", out, false, &told.findings);
    std::rewind(out);
    for (int c; (c = std::getc(out)) != EOF;)
        told.out += static_cast<char>(c);
    (void)std::fclose(out);
    resetRegistry();
    return told;
}

std::string lineOf(const Finding& finding) {
    return finding.where + (finding.note ? ": note: " : ": warning: ") + finding.message;
}

class CheckCaseTest : public ::testing::TestWithParam<CheckCase> {
  protected:
    TempDir dir;
};

// Each trap is reported where it stands, by its own checkers, and check changes no file.
TEST_P(CheckCaseTest, IsReportedWhereItStands) {
    const CheckCase& c = GetParam();
    makeWorkingDir(shippedDefinitions());
    writeFile("world/map", soundMap());
    for (const CheckCase::Step& step : c.steps)
        ASSERT_NO_FATAL_FAILURE(apply(step)) << c.name;
    const auto before = snapshot();

    const Result result = run({TESSALOAM, "check"});
    EXPECT_EQ(snapshot(), before) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    const Told told = checkHere();
    // The process says what this one says, so each of its lines has the checker told here.
    ASSERT_EQ(result.out, told.out) << c.name;
    EXPECT_EQ(result.status, told.status) << c.name;

    std::vector<std::string> own, others;
    for (const Finding& finding : told.findings) {
        const bool mine =
            std::find(c.checks.begin(), c.checks.end(), finding.check) != c.checks.end();
        (mine ? own : others).push_back(lineOf(finding));
    }
    EXPECT_EQ(own, c.expected) << c.name << ":\n" << result.out;
    if (c.only) {
        EXPECT_EQ(others, std::vector<std::string>()) << c.name;
    }
}

std::vector<CheckCase> cases() {
    try {
        return readCheckCases(CHECK_CASES);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return {};
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckCaseTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             std::string name;
                             for (const char c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The case files read as they say: what the escapes and repetitions make.
TEST(CheckCaseText, EscapesAndRepetitionsExpand) {
    const struct {
        const char* text;
        bool expected;
        std::string bytes;
    } cases[] = {
        {"a\\tb\\r\\0\\x7f\\\\", false, std::string("a\tb\r\0\x7f\\", 7)},
        {"{3:ab}", false, "ababab"},
        {"{2:{3:x}-}", false, "xxx-xxx-"},
        {"{3:n{i} }", false, "n0 n1 n2 "},
        {"{0:x}y", false, "y"},
        {"\\{3:x\\}", false, "{3:x}"},
        {"mods/\\x0d{2:q}", true, "mods/\\x0dqq"},
        {"{x\\}", false, "{x}"},
        {"{-1:x\\}", true, "{-1:x}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expandCaseText(c.text, c.expected), c.bytes) << c.text;
    }
    EXPECT_THROW(expandCaseText("{2:x", false), std::runtime_error);
    EXPECT_THROW(expandCaseText("x}", false), std::runtime_error);
    EXPECT_THROW(expandCaseText("\\q", false), std::runtime_error);
}

} // namespace
