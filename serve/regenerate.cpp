/*
 * Replaces the world on disk, either with a seed's world or with the world after a history entry.
 * Both public functions follow one course: hold the world, read what it was before, work out what
 * the new one needs, hand the old state to a HistoryCommit and let the writer fill it. A step that
 * fails returns its own Outcome, so the write starts only after the reads before it have
 * succeeded.
 */
#include "regenerate.h"

#include "editrecord.h"
#include "historycommit.h"
#include "map.h"
#include "run.h"

#include <functional>
#include <optional>
#include <utility>

namespace {

const char* const SAID_ON_STDERR = " was not written: the server's standard error says why";

// Why a world taken for writing cannot be made another, or nothing, with what it held before.
std::optional<Outcome> takeWorldBefore(const HeldWorld& world, WorldBefore& before) {
    if (!world.ready)
        return Outcome{Outcome::Kind::notWritten, "cannot take world/ for writing"};
    // The read comes after the check that the world is held, so what it finds is what this change
    // replaces.
    if (const std::string problem = readWorldBefore(before); !problem.empty())
        return Outcome{Outcome::Kind::recordUnreadable, problem};
    return std::nullopt;
}

Outcome savedAs(const HistoryCommit& commit) {
    Outcome saved;
    saved.entry = commit.number();
    return saved;
}

} // namespace

Outcome generateSeedWorld(const char* program, std::int32_t seed, const std::string& page) {
    const HeldWorld world(program);
    WorldBefore before;
    if (const std::optional<Outcome> refused = takeWorldBefore(world, before))
        return *refused;
    const EditRecordRead edits = readEditRecord();
    if (!edits.sound())
        return {Outcome::Kind::recordUnreadable, edits.refusal() + "; fix or remove it"};
    // Left empty unless a record of this very seed was found. The lambda holds edits by reference,
    // so edits must outlive the generateHeld call.
    std::function<void(Map&)> paint;
    if (edits.found && edits.record.seed == seed)
        paint = [&edits](Map& map) { paintEdits(map, edits); };
    HistoryCommit commit(program, "generate:" + std::to_string(seed), page, std::move(before));
    if (generateHeld(program, seed, false, ModsRead(), paint, &commit) != 0)
        return {Outcome::Kind::notWritten,
                "the world of seed " + std::to_string(seed) + SAID_ON_STDERR};
    return savedAs(commit);
}

Outcome generateAtEntry(const char* program, long n, const std::string& page) {
    const HeldWorld world(program);
    WorldBefore before;
    if (const std::optional<Outcome> refused = takeWorldBefore(world, before))
        return *refused;
    CellNames after;
    std::int32_t seed;
    bool flora;
    // The seed and flora variables have no value before this call, so they are used only once it
    // reports no problem.
    if (const std::string problem = historyWorld(n, after, seed, flora); !problem.empty())
        return {Outcome::Kind::nothingToDo, problem};
    HistoryCommit commit(program, "at:" + std::to_string(n), page, std::move(before));
    if (putBackWorld(program, after, seed, flora, ModsRead(), commit) != 0)
        return {Outcome::Kind::notWritten,
                "the world after entry " + std::to_string(n) + SAID_ON_STDERR};
    return savedAs(commit);
}
