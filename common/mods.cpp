#include "mods.h"

#include "node.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A field is converted exactly as sscanf's %x reads those two characters, sign and 0x prefix
// included; a field that yields no number keeps the value of the line before. Two hex digits,
// the usual case, are read directly: sscanf costs a thousand instructions a call.
static void readColourField(const std::string& token, std::string::size_type pos, int& value) {
    char field[3] = {'\0', '\0', '\0'};
    for (std::string::size_type i = 0; i < 2 && pos + i < token.size(); i++)
        field[i] = token[pos + i];
    const int high = hexDigit(field[0]);
    const int low = hexDigit(field[1]);
    if (high >= 0 && low >= 0) {
        value = high * 16 + low;
        return;
    }
    unsigned int parsed = 0;
    if (std::sscanf(field, "%x", &parsed) == 1)
        value = static_cast<int>(parsed);
}

// A mod name can lead the path anywhere, "../../dev/zero" or a pipe included, where reading
// would never end; only a regular file is a definition file. Opening without blocking keeps a
// pipe from stalling the open itself.
static FILE* openDefinitions(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 &&
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = fdopen(fd, "r");
    if (file == nullptr)
        close(fd);
    return file;
}

void parseFile(const char* mod) {
    FILE* file = openDefinitions(std::string("mods/") + mod);
    if (file == nullptr)
        return;

    std::string token;
    // Not reset at the end of a line: a line without a space reuses the name of the line before.
    std::string shortName;
    int red = 0;
    int green = 0;
    int blue = 0;
    // The stream is this function's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(file)) != EOF) {
        if (c == ' ') {
            shortName = token;
            token.clear();
        } else if (c == '\n') {
            readColourField(token, 1, red);
            readColourField(token, 3, green);
            readColourField(token, 5, blue);
            // The registry keeps the node for the life of the process.
            // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
            if (nextid < NODELIST_SIZE)
                new Node(std::string(mod) + ":" + shortName, red, green, blue);
            token.clear();
            // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
        } else if (c != '\0') {
            token += static_cast<char>(c);
        }
    }
    (void)std::fclose(file);
}
