#ifndef TESSALOAM_TESTS_CHECK_CASES_H
#define TESSALOAM_TESTS_CHECK_CASES_H

// The traps of tessaloam check as data: each case a text file of tests/check/ that says what to
// make of the sound working directory, which checkers it is about, and the lines those say.
//
//   # A comment, and a blank line, anywhere.
//   check: definitions            the checkers whose findings the case holds, all of them
//   only                          and no other checker says anything
//   file: mods/extra              the file's bytes: each "|" line below, with its newline
//   |sand #e8d48a
//   |lava\x00\                     "\" at the end: no newline
//   remove: world/map
//   map line: 4                   world/map's line 4 (from 1) replaced by the lines below
//   |{51:3 }
//   run: generate --seed 7        tessaloam run with these words, as a writer would be
//   replace: world/map -3 1 0     bytes OFFSET (from the end when below 0) LENGTH, then TEXT
//   expect:
//   |mods/extra:2: warning: ...
//
// In a file's lines "\\", "\r", "\t", "\0", "\xHH" and "\{" are escapes, "{N:TEXT}" is TEXT N
// times (nested as deep as wanted), and "{i}" within it the count from 0. An expected line takes
// "{N:TEXT}", "\{" and "\}" alone, since check's lines hold backslashes of their own.
#include <string>
#include <utility>
#include <vector>

struct CheckCase {
    std::string name; // its path under tests/check/, without ".case"
    std::vector<std::string> checks;
    bool only = false;
    // In the file's order: ("file", path, bytes), ("remove", path), ("map line", n, bytes),
    // ("run", words), ("replace", path, offset length text).
    struct Step {
        std::string what;
        std::string path;
        std::string text;
    };
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

// Every case under dir, sorted by name; a case that does not read is a failed test.
std::vector<CheckCase> readCheckCases(const std::string& dir);
// Expands the escapes and repetitions of a file's line, or of an expected one when expected.
std::string expandCaseText(const std::string& text, bool expected);

#endif
