/*
 * Both functions refuse every call with the reason "stub" and touch no file.
 */
#include "setup/SetupFile.h"
std::optional<Scene> ReadSetupFile(const std::string&, std::string* r) {
    *r = "stub";
    return std::nullopt;
}
bool WriteSetupFile(const Scene&, Waves, const std::string&, std::string* r) {
    *r = "stub";
    return false;
}
