/*
 * Puts fuzz inputs on disk and checks and empties the node registry between them. enterWorkingDir
 * has to run first, because the targets hand the writers relative paths. A setup step that fails
 * aborts instead of letting a target run without its files.
 */
#include "fuzz_support.h"

#include "node.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

void enterWorkingDir() {
    static bool entered = false;
    if (entered)
        return;
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base != nullptr ? base : "/tmp") + "/tessaloam-fuzz.XXXXXX";
    if (mkdtemp(&dir[0]) == nullptr || chdir(dir.c_str()) != 0 || mkdir("game", 0755) != 0 ||
        mkdir("mods", 0755) != 0 || mkdir("world", 0755) != 0) {
        std::perror("fuzz working directory");
        std::abort();
    }
    entered = true;
}

void writeInput(const char* path, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path, "wb");
    // Empty data passes, since fwrite then returns 0, which equals size. fclose is tested too,
    // because buffered bytes may reach the disk only there.
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path);
        std::abort();
    }
}

void writeText(const char* path, const std::string& text) {
    writeInput(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void clearRegistry() {
    for (int i = 0; i < nextid; i++) {
        delete nodelist[i];
        nodelist[i] = nullptr;
    }
    nextid = 0;
}

void checkRegistry() {
    // Tested first so that the loop stays inside nodelist; a full registry is allowed.
    if (nextid < 0 || nextid > NODELIST_SIZE)
        std::abort();
    for (int i = 0; i < nextid; i++) {
        if (nodelist[i] == nullptr || nodelist[i]->id != i)
            std::abort();
    }
}
