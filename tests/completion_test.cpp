// The bash completion of tessaloam: what it offers as a line is typed, and that it offers
// every command and option of the table, and nothing else.
#include "commands.h"
#include "formats.h"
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
Result complete(const std::string& line, const std::string& home,
                const std::string& programs = "") {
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
    // The completion asks the program that is completed, found as the shell finds it: the one
    // built, or one in programs.
    const std::string program = TESSALOAM;
    const std::string path = programs.empty() ? program.substr(0, program.rfind('/')) : programs;
    return run({"bash", "--norc", "-c", script, COMPLETION, line},
               {"HOME=" + home, "PATH=" + path + ":/usr/bin:/bin"});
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
    // The names of the table, sorted.
    std::set<std::string> names;
    for (const Command* command : COMMANDS)
        names.insert(command->name);
    std::string commands;
    for (const std::string& name : names)
        commands += name + "\n";
    std::set<std::string> formats;
    for (const PictureFormat& format : PICTURE_FORMATS)
        formats.emplace(format.name);
    std::string formatsSorted;
    for (const std::string& format : formats)
        formatsSorted += format + "\n";
    const struct {
        const char* line;
        std::string expected; // sorted, one a line
    } cases[] = {
        {"tessaloam ", commands},
        {"tessaloam re", "render\n"},
        {"tessaloam n", "new\nnodes\n"},
        // Among several, bash adds no space of its own.
        {"tessaloam --", "--directory=\n--help\n--version\n"},
        {"tessaloam --d", "--directory=\n(nospace)\n"},
        {"tessaloam -C ", "sub\nw\n"},
        {"tessaloam -C w ", commands},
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
        {"tessaloam render --format=", formatsSorted},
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
        {"tessaloam generate --", "--at=\n--flora\n--help\n--no-edits\n--seed=\n"},
        {"tessaloam generate --a", "--at=\n(nospace)\n"},
        {"tessaloam log --", "--format=\n--help\n"},
        {"tessaloam log --format=", "json\ntext\n"},
        {"tessaloam log ", ""},
        {"tessaloam generate --s", "--seed=\n(nospace)\n"},
        {"tessaloam generate --seed=", ""},
        {"tessaloam find --", "--clock\n--count\n--flora\n--format=\n--from=\n--help\n--jobs=\n"
                              "--limit=\n--pond=\n--print=\n--seeds=\n--to=\n--tree=\n--where=\n"},
        {"tessaloam find --po", "--pond=\n(nospace)\n"},
        {"tessaloam find --c", "--clock\n--count\n"},
        {"tessaloam find --tr=", ""},
        {"tessaloam find --jobs ", ""},
        {"tessaloam find ", ""},
        {"tessaloam help f", "find\n"},
        {"tessaloam serve --", "--bind=\n--help\n--port=\n"},
        {"tessaloam serve --port=", ""},
        {"tessaloam serve ", ""},
        {"tessaloam check ", ""},
        {"tessaloam help ", commands},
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
    std::set<int> keys;
    for (const CommandOption& option : optionsOf(command)) {
        if (!keys.insert(option.key).second)
            continue;
        if (option.key < 256)
            options.insert(std::string("-") + static_cast<char>(option.key));
        options.insert(std::string("--") + option.name + (option.takesValue ? "=" : ""));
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

// The completion is held to the table of commands: each command, each of its options with the
// values of the row, and each alias of an option, whose value completes as the option's own
// does, and nothing beyond.
TEST_F(CompletionTest, OffersTheCommandsAndOptionsOfTheTable) {
    std::set<std::string> names;
    for (const Command* command : COMMANDS)
        names.insert(command->name);
    EXPECT_EQ(offers("tessaloam ", dir.path), lines(names));
    EXPECT_EQ(offers("tessaloam help ", dir.path), lines(names));
    for (const Command* command : COMMANDS) {
        const std::string typed = std::string("tessaloam ") + command->name + " ";
        EXPECT_EQ(offers(typed + "-", dir.path), lines(offered(*command))) << command->name;
        for (const CommandOption& option : command->options) {
            if (!option.takesValue)
                continue;
            const CommandOption* first = primaryOption(*command, option.key);
            const std::string values = offers(typed + "--" + first->name + "=", dir.path);
            EXPECT_EQ(values,
                      lines(std::set<std::string>(first->values.begin(), first->values.end())))
                << first->name;
            EXPECT_EQ(offers(typed + "--" + option.name + "=", dir.path), values) << option.name;
            EXPECT_EQ(offers(typed + "--" + option.name + " ", dir.path), values) << option.name;
            if (option.key < 256) {
                EXPECT_EQ(offers(typed + "-" + static_cast<char>(option.key) + " ", dir.path),
                          values)
                    << option.name;
            }
        }
    }
}

// What the completion asks the program: the operands, then each option with its values. A line
// of options is read as words, so a value never begins with "-" and holds no space.
TEST_F(CompletionTest, TheProgramGivesTheTableToTheCompletion) {
    const Result global = run({TESSALOAM, "--complete"});
    EXPECT_EQ(global.status, 0);
    EXPECT_EQ(global.err, "");
    std::string commands = "commands";
    for (const Command* command : COMMANDS)
        commands += std::string(" ") + command->name;
    EXPECT_EQ(global.out, commands + "\n-C --directory=\n-h --help\n--version\n");

    const Result check = run({TESSALOAM, "--complete", "check"});
    EXPECT_EQ(check.out, "none\n-h --help\n--color= --colour= auto always never\n");
    // render's operand is a file of any of its formats, and its --format takes their names.
    std::string endings = "files", names = "--format=";
    for (const PictureFormat& format : PICTURE_FORMATS) {
        names += " " + std::string(format.name);
        for (const std::string_view ending : format.endings) {
            if (!ending.empty())
                endings += " " + std::string(ending.substr(1));
        }
    }
    const Result render = run({TESSALOAM, "--complete", "render"});
    EXPECT_EQ(render.out.substr(0, render.out.find('\n') + 1), endings + "\n");
    EXPECT_NE(render.out.find("\n" + names + "\n"), std::string::npos) << render.out;
    EXPECT_EQ(run({TESSALOAM, "--complete", "new"}).out.substr(0, 12), "directories\n");
    EXPECT_EQ(run({TESSALOAM, "--complete", "help"}).out, commands + "\n-h --help\n");
    for (const Command* command : COMMANDS) {
        for (const CommandOption& option : command->options) {
            for (const std::string_view value : option.values) {
                EXPECT_NE(value[0], '-') << command->name << " --" << option.name;
                EXPECT_EQ(value.find_first_of(" \t\n"), std::string::npos) << value;
            }
        }
    }
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"bogus"}, {"check", "render"}}) {
        std::vector<std::string> argv = {TESSALOAM, "--complete"};
        argv.insert(argv.end(), wrong.begin(), wrong.end());
        const Result result = run(argv);
        EXPECT_EQ(result.status, 2) << shown(wrong);
        EXPECT_EQ(result.out, "") << shown(wrong);
    }
}

// The completion reads whatever table the program gives, and takes an abbreviation as getopt_long
// does: a whole name before any that it begins, a prefix of one option's names alone.
TEST_F(CompletionTest, OptionsAreNamedAsGetoptNamesThem) {
    ASSERT_EQ(mkdir("bin", 0755), 0);
    writeFile("bin/tessaloam", "#!/bin/sh\n"
                               "case \"$*\" in\n"
                               "--complete) printf 'commands fake\\n-C --directory=\\n' ;;\n"
                               "'--complete fake') printf 'none\\n-x --extra= one two\\n"
                               "--ex-post= three\\n--exact= --exactly= four\\n' ;;\n"
                               "*) exit 2 ;;\n"
                               "esac\n");
    ASSERT_EQ(chmod("bin/tessaloam", 0755), 0);
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"tessaloam ", "fake\n"},
        {"tessaloam fake --ex ", ""},
        {"tessaloam fake --ex=", ""},
        {"tessaloam fake --extra ", "one\ntwo\n"},
        {"tessaloam fake -x ", "one\ntwo\n"},
        {"tessaloam fake --ext=", "one\ntwo\n"},
        {"tessaloam fake --ex- ", "three\n"},
        // "--exact" is whole, though "--exactly" begins with it; both are one option.
        {"tessaloam fake --exact ", "four\n"},
        {"tessaloam fake --exa ", "four\n"},
        {"tessaloam fake --exactl=", "four\n"},
        {"tessaloam fake --", "--ex-post=\n--exact=\n--extra=\n"},
        {"tessaloam fake -", "--ex-post=\n--exact=\n--extra=\n-x\n"},
        {"tessaloam fake --exac", "--exact=\n(nospace)\n"},
    };
    for (const auto& c : cases) {
        const Result result = complete(c.line, dir.path, dir.path + "/bin");
        EXPECT_EQ(result.status, 0) << c.line << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << "'" << c.line << "'";
        EXPECT_EQ(result.err, "") << "'" << c.line << "'";
    }
    // A program that cannot say its table gets nothing completed, and no message.
    writeFile("bin/tessaloam", "#!/bin/sh\nexit 2\n");
    for (const char* line : {"tessaloam ", "tessaloam fake -", "tessaloam --"}) {
        const Result result = complete(line, dir.path, dir.path + "/bin");
        EXPECT_EQ(result.out, "") << line;
        EXPECT_EQ(result.err, "") << line;
    }
}

} // namespace
