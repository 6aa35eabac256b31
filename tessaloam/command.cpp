/*
 * Turns a command's arguments into options and operands with getopt_long, then carries the command
 * out. runCommand lets the command's read function take options through next and then operands,
 * which gives back a Work, and goes on to the directories, the loading and the run. Help or a
 * usage error ends the line with a status, and the Work is then ignored. getopt keeps its position
 * in the global optind, so one CommandLine must be read through before another is made.
 */
#include "command.h"

#include "game.h"
#include "messages.h"
#include "world.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

constexpr CommandOption HELP_OPTION = {"help", 'h'};

// "auto, always or never".
std::string alternatives(List<std::string_view> values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); i++)
        text.append(i == 0 ? "" : i + 1 == values.size() ? " or " : ", ").append(values[i]);
    return text;
}

} // namespace

std::vector<CommandOption> optionsOf(const Command& command) {
    std::vector<CommandOption> options = {HELP_OPTION};
    options.insert(options.end(), command.options.begin(), command.options.end());
    return options;
}

// Where several options share a key, the first one listed is found, so its name and its values
// count for all of them.
const CommandOption* primaryOption(const Command& command, int key) {
    if (key == HELP_OPTION.key)
        return &HELP_OPTION;
    for (const CommandOption& option : command.options) {
        if (option.key == key)
            return &option;
    }
    return nullptr;
}

CommandLine::CommandLine(const Command& command, char** first, char** last,
                         std::vector<std::string> directories, Output& out)
    : command(command), out(out), args(first, last), directories(std::move(directories)) {
    // getopt's own messages name the program, whatever the command.
    args.insert(args.begin(), const_cast<char*>(PROGRAM));
    // getopt expects a null after the last argument, not counted in argc; hence the "- 1" in next
    // and in operands.
    args.push_back(nullptr);
    for (const CommandOption& option : optionsOf(command)) {
        longOptions.push_back({option.name, option.takesValue ? required_argument : no_argument,
                               nullptr, option.key});
        // A key of 256 or more has no short form. The search keeps a key shared by several long
        // names from being added twice.
        if (option.key < 256 &&
            shortOptions.find(static_cast<char>(option.key)) == std::string::npos)
            shortOptions +=
                std::string(1, static_cast<char>(option.key)) + (option.takesValue ? ":" : "");
    }
    // getopt_long knows the end of its table by an entry of zeros.
    longOptions.push_back({});
    optind = 0; // starts getopt afresh, as it was used on the global options already
    opterr = 1;
}

bool CommandLine::next(GivenOption& given) {
    if (ended())
        return false;
    const int key = getopt_long(static_cast<int>(args.size()) - 1, args.data(),
                                shortOptions.c_str(), longOptions.data(), nullptr);
    // The options are used up but the line has not ended, so false alone does not mean failure:
    // ended() tells the two apart.
    if (key == -1)
        return false;
    if (key == HELP_OPTION.key) {
        printCommandHelp(command, out);
        end(0);
        return false;
    }
    const CommandOption* option = primaryOption(command, key);
    if (option == nullptr) {
        refuse(""); // getopt said why
        return false;
    }
    given = {key, optarg != nullptr ? optarg : ""};
    // With the values auto, always and never, "blue" is refused as "must be auto, always or never,
    // not 'blue'".
    if (option->onlyThese && std::find(option->values.begin(), option->values.end(), given.value) ==
                                 option->values.end()) {
        refuse(std::string("--") + option->name + " must be " + alternatives(option->values) +
               ", not '" + given.value + "'");
        return false;
    }
    return true;
}

// Still needed when a command takes no options: it handles help and unknown options, and moves
// optind to the first operand.
void CommandLine::noOptions() {
    for (GivenOption option; next(option);) {
    }
}

// The first ending stands: a later one neither prints nor changes the status.
Work CommandLine::refuse(const std::string& reason) {
    if (!ended())
        endedWith = usageError(PROGRAM, reason, usageLine(command));
    return {};
}

Work CommandLine::unexpected(const std::string& operand) {
    return refuse("unexpected argument '" + operand + "'");
}

Work CommandLine::end(int status) {
    if (!ended())
        endedWith = status;
    return {};
}

// Right only after next has returned false, as optind moves until then.
std::vector<std::string> CommandLine::operands() const {
    return std::vector<std::string>(args.begin() + optind, args.end() - 1);
}

void CommandLine::noOperands() {
    if (const std::vector<std::string> rest = operands(); !rest.empty())
        unexpected(rest[0]);
}

// Nothing comes back both for no operand and for too many; only the latter ends the line.
std::optional<std::string> CommandLine::oneOperand() {
    const std::vector<std::string> rest = operands();
    if (rest.size() > 1) {
        unexpected(rest[1]);
        return std::nullopt;
    }
    if (rest.empty())
        return std::nullopt;
    return rest[0];
}

int CommandLine::enterDirectories() const {
    for (const std::string& dir : directories) {
        if (chdir(dir.c_str()) != 0) {
            (void)cannot(PROGRAM, "change to directory", dir, std::strerror(errno));
            return 2;
        }
    }
    return 0;
}

// With directories "a" and "b/", "map" gives "a/b/map", while "/map" stays as it is.
std::string CommandLine::fromStart(const std::string& path) const {
    // The directories of -C in order, joined as the user's shell would reach the last one.
    auto join = [](const std::string& from, const std::string& next) {
        if (from.empty() || next[0] == '/')
            return next;
        return from.back() == '/' ? from + next : from + "/" + next;
    };
    std::string from;
    for (const std::string& dir : directories)
        from = join(from, dir);
    return join(from, path);
}

int runCommand(CommandLine& line) {
    Work work = line.command.read(line);
    // Only a command line that is understood changes directory, so that a usage error is said
    // as one wherever -C points.
    if (line.ended())
        return line.status();
    if (const int status = line.enterDirectories(); status != 0)
        return status;
    if (work.beforeLoading) {
        if (const int status = work.beforeLoading(); status != 0)
            return status;
    }
    Loaded loaded;
    // A command may name its own place for what is read; otherwise it goes into loaded, which
    // lives until run returns.
    ModLoading loading = work.loading;
    if (loading.read == nullptr)
        loading.read = &loaded.read;
    if (line.command.needs == Needs::mods && !loadMods(PROGRAM, loading))
        return 1;
    if (line.command.needs == Needs::world && !openWorld(PROGRAM, &loaded.map, loading, work.ids))
        return 1;
    return work.run(loaded, line.out);
}

std::string usageLine(const Command& command) {
    return std::string("usage: tessaloam ") + command.synopsis + "\n";
}

void printCommandHelp(const Command& command, Output& out) {
    out.write(usageLine(command) + "\n" + command.help);
}
