#ifndef TESSALOAM_SERVE_LIVEPAGE_H
#define TESSALOAM_SERVE_LIVEPAGE_H

#include "snapshot.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

// The page of the world that render writes, with the script that keeps it live and the serial
// that tells its loads apart; nullptr, with the reason set, when it cannot be made.
std::shared_ptr<const std::string> livePage(const WorldSnapshot& snapshot, long serial,
                                            std::string& reason);

// JSON as the page's script reads it: names are bytes of any kind, and what is not UTF-8 is shown
// as the replacement character.
std::string jsonText(const nlohmann::json& value);

#endif
