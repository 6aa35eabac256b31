#ifndef TESSALOAM_FUZZ_SUPPORT_H
#define TESSALOAM_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Makes a private working directory with game/, mods/ and world/ the current one, once per
// process.
void enterWorkingDir();
void writeInput(const char* path, const std::uint8_t* data, std::size_t size);
void writeText(const char* path, const std::string& text);
// Empties the node registry, freeing its nodes.
void clearRegistry();
// Aborts, so that the fuzzer keeps the input, unless every registered node sits at its own id.
void checkRegistry();

#endif
