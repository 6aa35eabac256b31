/*
 * Reads the mod list and loads mods as their lines arrive, so the order of the list is the order
 * of registration. The first load of a mod keeps its nodes in learnt, and a later listing
 * registers those again without opening the file. Both ways call beginFile and then loaded before
 * anything is said of the definitions.
 */
#include "check_loading.h"

#include "game.h"
#include "node.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool CheckLoading::loadList() {
    read = ModsRead();
    std::FILE* file = openRegular("game/mods");
    if (file == nullptr) {
        sayModListFailure(program, false, errno);
        return false;
    }
    read.listOpened = true;
    const bool whole = readModList(
        file,
        [](void* context, const ModListLine& line) {
            auto& loading = *static_cast<CheckLoading*>(context);
            loading.list.line(line);
            // A line that is not ended, or is longer than MOD_NAME_MAX, reaches the checker but
            // loads nothing.
            if (line.ended && line.length <= static_cast<long long>(MOD_NAME_MAX))
                loading.loadMod(line.name);
            return true;
        },
        this);
    // Kept before fclose, which may change errno.
    const int error = errno;
    (void)std::fclose(file);
    if (!whole)
        sayModListFailure(program, true, error);
    return whole;
}

void CheckLoading::registerAgain(const std::string& mod, const Learnt& again) {
    definitions.beginFile(mod);
    list.loaded(mod, 0);
    long registered = 0;
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    for (const auto& node : again.nodes) {
        // A full registry ends the loop: of 5 definitions with room for 2, registered stays at 2
        // and the other 3 count as dropped.
        if (nextid >= NODELIST_SIZE)
            break;
        new Node(node.name, node.components[0], node.components[1], node.components[2]);
        registered++;
    }
    // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
    definitions.countDropped(again.definitions, registered);
}

void CheckLoading::loadMod(const std::string& mod) {
    if (const auto found = learnt.find(mod); found != learnt.end()) {
        registerAgain(mod, found->second);
        return;
    }
    const std::string path = "mods/" + mod;
    std::FILE* file = openRegular(path.c_str());
    // Taken at once, as the calls below may change errno.
    const int openError = file == nullptr ? errno : 0;
    // The file before is summed up before the list says how this one loaded.
    definitions.beginFile(mod);
    list.loaded(mod, openError);
    if (file == nullptr) {
        // The report names it; standard error would say it twice.
        if (!mod.empty() && !noModAt(path, openError))
            unreadableMod(mod, openFailure(path.c_str(), openError), &read, program, false);
        return;
    }
    // learnt[mod] makes its entry only now that the file is open, so a mod that failed to open is
    // tried again if listed again.
    struct Reading {
        const std::string& mod;
        DefinitionsCheck& definitions;
        Learnt& learning;
    } reading = {mod, definitions, learnt[mod]};
    const bool whole = readDefinitions(
        file,
        [](void* context, DefinitionLine& line) {
            auto& reading = *static_cast<Reading*>(context);
            if (line.ended) {
                // Registered before the checker gets the line, so that line.node tells it the
                // outcome.
                line.node = registerDefinition(reading.mod, line);
                reading.learning.definitions++;
                if (line.node != nullptr)
                    reading.learning.nodes.push_back(
                        {line.node->name,
                         {line.components[0], line.components[1], line.components[2]}});
            }
            reading.definitions.line(line);
            return true;
        },
        &reading);
    const int error = errno;
    (void)std::fclose(file);
    // What was registered before the read failed stays registered and learnt.
    if (!whole) {
        read.cutShort++;
        unreadableMod(mod, std::strerror(error), &read, program, true);
    }
}
