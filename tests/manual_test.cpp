// The manual page of tessaloam held to the table of commands: each command in the synopsis and
// described with every option it takes, and no command or option that the table lacks.
#include "commands.h"
#include "support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines of the page's section NAME, up to the next section.
std::vector<std::string> section(const std::string& name) {
    std::istringstream page(readFile(MANUAL));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH ", 0) == 0)
            inside = line == ".SH " + name;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

// The options that roff text names, "\-s" as "-s" and "\-\-scale=" as "--scale"; a hyphen
// within a word ("UTF\-8", "my\-world") and a negative number are none.
std::set<std::string> optionsIn(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    std::set<std::string> options;
    const std::regex longOption(R"(\\-\\-((?:[a-z0-9]|\\-)+))");
    for (std::sregex_iterator it(roff.begin(), roff.end(), longOption), end; it != end; ++it)
        options.insert("--" + std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
    const std::regex shortOption(R"((^|[^A-Za-z0-9\\-])\\-([A-Za-z])(?![A-Za-z0-9]))");
    for (std::sregex_iterator it(roff.begin(), roff.end(), shortOption), end; it != end; ++it)
        options.insert("-" + (*it)[2].str());
    return options;
}

// The options of a synopsis as the usage line writes it: "render [-s N] [FILE]".
std::set<std::string> optionsIn(const char* synopsis) {
    std::set<std::string> options;
    const std::string text = synopsis;
    // After a space, a bar, or a bracket that opens a word: "[--pond=A[-B]]" names no -B.
    const std::regex option(R"((^|[ |]|^\[| \[)(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        options.insert((*it)[2].str());
    return options;
}

// Every option a command takes, short and long.
std::set<std::string> optionsTakenBy(const Command& command) {
    std::set<std::string> options;
    for (const CommandOption& option : optionsOf(command)) {
        if (option.key < 256)
            options.insert(std::string("-") + static_cast<char>(option.key));
        options.insert(std::string("--") + option.name);
    }
    return options;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The first word of a line of roff, its macro and fonts left out: ".BI new \" DIR\"" is "new".
std::string firstWord(std::string line) {
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP]|")"), "");
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word[0] == '.')
        words >> word;
    return word;
}

// Each command of the synopsis, after "tessaloam [-C DIR]", with the roff that follows its name
// up to the next ".br".
std::map<std::string, std::string> synopses() {
    std::map<std::string, std::string> found;
    std::string* current = nullptr;
    for (const std::string& line : section("SYNOPSIS")) {
        if (line == ".br") {
            current = nullptr;
            continue;
        }
        if (current != nullptr) {
            *current += line + "\n";
            continue;
        }
        if (line.rfind(".B ", 0) != 0)
            continue;
        std::istringstream words(line.substr(3));
        for (std::string word; words >> word;) {
            if (word != "tessaloam")
                current = &found[word];
        }
    }
    return found;
}

// Each command that the section COMMANDS describes, with the roff of its entry.
std::map<std::string, std::string> entries() {
    std::map<std::string, std::string> found;
    std::string* current = nullptr;
    bool heading = false;
    // A list inside an entry, between .RS and .RE, belongs to that entry.
    int depth = 0;
    for (const std::string& line : section("COMMANDS")) {
        if (line.rfind(".RS", 0) == 0)
            depth++;
        else if (line.rfind(".RE", 0) == 0 && depth > 0)
            depth--;
        if (line == ".TP" && depth == 0) {
            heading = true;
            continue;
        }
        if (heading)
            current = &found[firstWord(line)];
        heading = false;
        if (current != nullptr)
            *current += line + "\n";
    }
    return found;
}

std::set<std::string> namesOf(const std::map<std::string, std::string>& byName) {
    std::set<std::string> names;
    for (const auto& entry : byName)
        names.insert(entry.first);
    return names;
}

TEST(ManualTest, SynopsisShowsEachCommandAsItsUsageLine) {
    const std::map<std::string, std::string> shown = synopses();
    std::set<std::string> names;
    for (const Command* command : COMMANDS) {
        names.insert(command->name);
        const auto found = shown.find(command->name);
        ASSERT_NE(found, shown.end()) << command->name;
        EXPECT_EQ(optionsIn(found->second), optionsIn(command->synopsis)) << command->name;
    }
    EXPECT_EQ(namesOf(shown), names);
}

// Each command's entry names every option it takes but those all commands share, which the
// section OPTIONS describes, and no option that the command lacks.
TEST(ManualTest, CommandsDescribeEachOptionOfTheTable) {
    const std::map<std::string, std::string> described = entries();
    const std::set<std::string> shared = {"-h", "--help"};
    std::set<std::string> names;
    for (const Command* command : COMMANDS) {
        names.insert(command->name);
        const auto found = described.find(command->name);
        ASSERT_NE(found, described.end()) << command->name;
        const std::set<std::string> takes = optionsTakenBy(*command);
        const std::set<std::string> named = optionsIn(found->second);
        for (const std::string& option : takes) {
            if (shared.count(option) == 0) {
                EXPECT_EQ(named.count(option), 1u) << command->name << " " << option;
            }
        }
        for (const std::string& option : named)
            EXPECT_EQ(takes.count(option), 1u) << command->name << " " << option;
        for (const std::string& option : shared)
            EXPECT_EQ(takes.count(option), 1u) << command->name << " " << option;
    }
    EXPECT_EQ(namesOf(described), names);
    const std::set<std::string> general = optionsIn(joined(section("OPTIONS")));
    for (const std::string& option : shared)
        EXPECT_EQ(general.count(option), 1u) << option;
}

// The words of roff text as a reader sees them, fonts and escaped hyphens undone.
std::string plainText(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP]|\\c)"), "");
    roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
    return std::regex_replace(roff, std::regex(R"((^|\n)\.[A-Z]+ ?)"), "$1");
}

// Each command's entry names the values its options take: every one of a closed list, the first
// and the last of a range ("1 to 16"); and a value it gives an option ("--format=png") is one
// that the option takes.
TEST(ManualTest, CommandsNameTheValuesOfTheirOptions) {
    const std::map<std::string, std::string> described = entries();
    for (const Command* command : COMMANDS) {
        const auto found = described.find(command->name);
        ASSERT_NE(found, described.end()) << command->name;
        const std::string text = plainText(found->second);
        auto named = [&](const std::string& word) {
            return std::regex_search(text,
                                     std::regex("(^|[^A-Za-z0-9])" + word + "($|[^A-Za-z0-9])"));
        };
        for (const CommandOption& option : command->options) {
            if (option.values.empty() || primaryOption(*command, option.key) != &option)
                continue;
            if (option.onlyThese) {
                for (const std::string_view value : option.values)
                    EXPECT_TRUE(named(std::string(value)))
                        << command->name << " --" << option.name << " " << value;
            } else {
                const std::string range =
                    std::string(option.values.front()) + " to " + std::string(option.values.back());
                EXPECT_NE(text.find(range), std::string::npos)
                    << command->name << " --" << option.name;
            }
        }
        const std::regex given(R"(--([a-z]+)=([a-z0-9]+))");
        for (std::sregex_iterator it(text.begin(), text.end(), given), end; it != end; ++it) {
            const std::string name = (*it)[1].str();
            const std::string value = (*it)[2].str();
            const CommandOption* option = nullptr;
            for (const CommandOption& candidate : command->options) {
                if (name == candidate.name)
                    option = primaryOption(*command, candidate.key);
            }
            ASSERT_NE(option, nullptr) << command->name << " --" << name;
            if (option->onlyThese) {
                EXPECT_NE(std::find(option->values.begin(), option->values.end(), value),
                          option->values.end())
                    << command->name << " --" << name << "=" << value;
            }
        }
    }
}

} // namespace
