// Saves one stroke as the server's keeper saves it, without the server around it, so that a
// test can stop the save at any call of it and find the same calls in every run:
//
//   save_stroke BODY   loads the mods and the world of the working directory, then saves the
//                      stroke of the JSON body; status 0 once saved, else 1 and the reason
#include "snapshot.h"
#include "stroke.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fputs("usage: save_stroke BODY\n", stderr);
        return 2;
    }
    Stroke stroke;
    std::string reason;
    if (!parseStroke(argv[1], stroke, reason)) {
        (void)std::fprintf(stderr, "save_stroke: %s\n", reason.c_str());
        return 1;
    }
    (void)loadSnapshot("save_stroke");
    // Where the calls of the save begin, for a test that reads the calls of the run.
    (void)std::fclose(std::fopen(".stroke-begins", "w"));
    const Outcome outcome = saveStroke(stroke);
    if (outcome.kind != Outcome::Kind::saved) {
        (void)std::fprintf(stderr, "save_stroke: %s\n", outcome.reason.c_str());
        return 1;
    }
    return 0;
}
