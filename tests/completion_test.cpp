// The bash completion of tessaloam: what it offers as a line is typed, and that it offers
// every command and option of the table, and nothing else.
#include "commands.h"
#include "support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CompletionTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// Completes the line typed so far as bash would, in the working directory; the completions
// sorted, one a line, and "(nospace)" after them when no space is to follow.
Result complete(const std::string& line, const std::string& home) {
    const char* const script = R"sh(
source /usr/share/bash-completion/bash_completion || exit 3
source "$0" || exit 3
complete -p tessaloam | grep -q -- '-F _tessaloam' || exit 4
nospace=
compopt() { [[ " $* " == *" -o nospace "* ]] && nospace=1; return 0; }
start=$PWD
line=$1
COMP_LINE=$line
COMP_POINT=${#line}
COMP_WORDS=()
read -ra parts <<<"$line"
for part in "${parts[@]}"; do
    if [[ $part == *=* ]]; then
        COMP_WORDS+=("${part%%=*}" "=" "${part#*=}")
    else
        COMP_WORDS+=("$part")
    fi
done
[[ $line == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_tessaloam tessaloam "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
[[ -z $nospace ]] || echo "(nospace)"
[[ $PWD == "$start" ]] || echo "(left in $PWD)"
)sh";
    return run({"bash", "--norc", "-c", script, COMPLETION, line}, {"HOME=" + home});
}

// The completion, called as bash calls it for the line typed so far, in a directory with a few
// files: bash splits "--opt=value" into three words, as its COMP_WORDBREAKS has "=". Outside a
// real completion compopt cannot be asked, so a stand-in notes the one option that a user sees,
// no space after a completed "--opt=". The completion runs in the user's own shell, so it must
// leave that shell in the directory it found it in.
TEST_F(CompletionTest, BashCompletesCommandsOptionsAndFiles) {
    ASSERT_EQ(mkdir("w", 0755), 0);
    ASSERT_EQ(mkdir("w/shots", 0755), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    for (const char* file :
         {"a.png", "B.PNG", "notes.txt", "page.html", "OLD.HTM", "w/in.png", "w/map", "sub/c.png"})
        writeFile(file, "");
    const struct {
        const char* line;
        const char* expected; // sorted, one a line
    } cases[] = {
        {"tessaloam ", "check\nfind\ngenerate\nhelp\nnew\nnodes\nrender\nserve\nshow\n"},
        {"tessaloam re", "render\n"},
        {"tessaloam n", "new\nnodes\n"},
        {"tessaloam --", "--directory=\n--help\n--version\n(nospace)\n"},
        {"tessaloam --d", "--directory=\n(nospace)\n"},
        {"tessaloam -C ", "sub\nw\n"},
        {"tessaloam -C w ", "check\nfind\ngenerate\nhelp\nnew\nnodes\nrender\nserve\nshow\n"},
        {"tessaloam --directory=", "sub\nw\n"},
        {"tessaloam render ", "B.PNG\nOLD.HTM\na.png\npage.html\nsub\nw\n"},
        {"tessaloam render s", "sub\n"},
        {"tessaloam render -s 2 ", "B.PNG\nOLD.HTM\na.png\npage.html\nsub\nw\n"},
        {"tessaloam render --format=html ", "B.PNG\nOLD.HTM\na.png\npage.html\nsub\nw\n"},
        {"tessaloam -C w render ", "in.png\nshots\n"},
        {"tessaloam --directory=w render i", "in.png\n"},
        {"tessaloam -Cw render ", "in.png\nshots\n"},
        {"tessaloam -C ~/w render ", "in.png\nshots\n"},
        // Each -C from the last, as tessaloam takes them.
        {"tessaloam -C sub -C ../w render ", "in.png\nshots\n"},
        {"tessaloam -C sub --directory=../w -C . render ", "in.png\nshots\n"},
        {"tessaloam -C sub -C ~/w render ", "in.png\nshots\n"},
        {"tessaloam render -", "--force\n--format=\n--help\n--scale=\n-f\n-h\n-s\n"},
        {"tessaloam render --format=", "html\npng\n"},
        {"tessaloam render --form h", "html\n"},
        // "--fo" is --force as much as --format, which tessaloam refuses: no value follows it.
        {"tessaloam render --fo ", "B.PNG\nOLD.HTM\na.png\npage.html\nsub\nw\n"},
        {"tessaloam render --fo h", ""},
        {"tessaloam render --forc ", "B.PNG\nOLD.HTM\na.png\npage.html\nsub\nw\n"},
        {"tessaloam render --f", "--force\n--format=\n"},
        {"tessaloam render --forc", "--force\n"},
        {"tessaloam render --scale=1", "1\n10\n11\n12\n13\n14\n15\n16\n"},
        {"tessaloam render --sc", "--scale=\n(nospace)\n"},
        // An abbreviated option takes its value as the whole one does.
        {"tessaloam render --sc=", "1\n10\n11\n12\n13\n14\n15\n16\n2\n3\n4\n5\n6\n7\n8\n9\n"},
        {"tessaloam render --sc 1", "1\n10\n11\n12\n13\n14\n15\n16\n"},
        {"tessaloam --dir w render ", "in.png\nshots\n"},
        {"tessaloam --dir=w render ", "in.png\nshots\n"},
        {"tessaloam --dir ", "sub\nw\n"},
        {"tessaloam check --col ", "always\nauto\nnever\n"},
        {"tessaloam generate --se -", ""},
        // The value of an option it does not know is not taken for the FILE.
        {"tessaloam render --bogus=", ""},
        {"tessaloam render -s 9", "9\n"},
        {"tessaloam new ", "sub\nw\n"},
        {"tessaloam -C w new ", "shots\n"},
        {"tessaloam check --", "--color=\n--help\n"},
        {"tessaloam check --color=", "always\nauto\nnever\n"},
        {"tessaloam check --color=a", "always\nauto\n"},
        {"tessaloam check --c", "--color=\n(nospace)\n"},
        {"tessaloam generate --", "--flora\n--help\n--seed=\n"},
        {"tessaloam generate --s", "--seed=\n(nospace)\n"},
        {"tessaloam generate --seed=", ""},
        {"tessaloam find --",
         "--clock\n--count\n--from=\n--help\n--jobs=\n--limit=\n--pond=\n--tree=\n"},
        {"tessaloam find --p", "--pond=\n(nospace)\n"},
        {"tessaloam find --c", "--clock\n--count\n"},
        {"tessaloam find --tr=", ""},
        {"tessaloam find --jobs ", ""},
        {"tessaloam find ", ""},
        {"tessaloam help f", "find\n"},
        {"tessaloam check ", ""},
        {"tessaloam help ", "check\nfind\ngenerate\nhelp\nnew\nnodes\nrender\nserve\nshow\n"},
        {"tessaloam help s", "serve\nshow\n"},
        {"tessaloam help check ", ""},
        {"tessaloam -C w help render s", ""},
    };
    for (const auto& c : cases) {
        const Result result = complete(c.line, dir.path);
        EXPECT_EQ(result.status, 0) << c.line << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << "'" << c.line << "'";
        EXPECT_EQ(result.err, "") << "'" << c.line << "'";
    }
}

// The options of a command as the completion offers them: each short one, and each long one but
// the aliases, with "=" after one that takes a value.
std::set<std::string> offered(const Command& command) {
    std::set<std::string> options;
    for (const char* c = command.shortOptions; *c != '\0'; c++) {
        if (*c != ':')
            options.insert(std::string("-") + *c);
    }
    std::set<int> values;
    for (const option* o = command.longOptions; o->name != nullptr; o++) {
        if (values.insert(o->val).second)
            options.insert(std::string("--") + o->name + (o->has_arg == no_argument ? "" : "="));
    }
    return options;
}

std::string lines(const std::set<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += word + "\n";
    return text;
}

// What a completion offers, without the note that no space follows.
std::string offers(const std::string& line, const std::string& home) {
    const Result result = complete(line, home);
    EXPECT_EQ(result.status, 0) << line << ": " << result.err;
    EXPECT_EQ(result.err, "") << line;
    std::string out = result.out;
    const std::string::size_type note = out.find("(nospace)\n");
    if (note != std::string::npos)
        out.erase(note, 10);
    return out;
}

// The completion is held to the table of commands: each command, each of its options, and each
// alias of an option, whose value completes as the option's own does, and nothing beyond.
TEST_F(CompletionTest, OffersTheCommandsAndOptionsOfTheTable) {
    std::set<std::string> names;
    for (const Command* command : COMMANDS)
        names.insert(command->name);
    EXPECT_EQ(offers("tessaloam ", dir.path), lines(names));
    EXPECT_EQ(offers("tessaloam help ", dir.path), lines(names));
    for (const Command* command : COMMANDS) {
        const std::string typed = std::string("tessaloam ") + command->name + " ";
        EXPECT_EQ(offers(typed + "-", dir.path), lines(offered(*command))) << command->name;
        for (const option* o = command->longOptions; o->name != nullptr; o++) {
            if (o->has_arg == no_argument)
                continue;
            const option* first = command->longOptions;
            while (first->val != o->val)
                first++;
            const std::string values = offers(typed + "--" + first->name + "=", dir.path);
            EXPECT_EQ(offers(typed + "--" + o->name + "=", dir.path), values) << o->name;
            EXPECT_EQ(offers(typed + "--" + o->name + " ", dir.path), values) << o->name;
            if (o->val < 256 && std::strchr(command->shortOptions, o->val) != nullptr) {
                EXPECT_EQ(offers(typed + "-" + static_cast<char>(o->val) + " ", dir.path), values)
                    << o->name;
            }
        }
    }
}

} // namespace
