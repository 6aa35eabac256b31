// Saves strokes as the server's keeper saves them, without the server around it, so that a test
// can stop the save at any call of it and find the same calls in every run:
//
//   save_stroke BODY...   loads the mods and the world of the working directory, then saves the
//                         strokes of the JSON bodies in one commit, as strokes that arrive
//                         together are; status 0 once each is saved, else 1 and the reasons
#include "snapshot.h"
#include "stroke.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        (void)std::fputs("usage: save_stroke BODY...\n", stderr);
        return 2;
    }
    std::vector<Stroke> strokes(static_cast<std::size_t>(argc - 1));
    std::vector<const Stroke*> asked;
    for (int i = 1; i < argc; i++) {
        Stroke& stroke = strokes[static_cast<std::size_t>(i - 1)];
        std::string reason;
        if (!parseStroke(argv[i], stroke, reason)) {
            (void)std::fprintf(stderr, "save_stroke: %s\n", reason.c_str());
            return 1;
        }
        asked.push_back(&stroke);
    }
    (void)loadSnapshot("save_stroke");
    // Where the calls of the save begin, for a test that reads the calls of the run.
    (void)std::fclose(std::fopen(".stroke-begins", "w"));
    SeedWorlds seedWorlds;
    SaveContext context{seedWorlds, 0, std::nullopt};
    int status = 0;
    for (const Outcome& outcome : saveStrokes(asked, context)) {
        if (outcome.kind != Outcome::Kind::saved) {
            (void)std::fprintf(stderr, "save_stroke: %s\n", outcome.reason.c_str());
            status = 1;
        }
    }
    return status;
}
