// A setup file's bytes, as a mailed file brings them, through the reader. Whatever it is, the
// reader either refuses it with a reason or gives a scene that the writer writes and the
// reader reads back to the same scene, planes bit for bit.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "setup/SetupFile.h"

namespace {

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    std::optional<Scene> scene = ParseSetup(text, &reason);
    if (!scene) {
        if (reason.empty())
            std::abort();
        return 0;
    }
    std::optional<Scene> again = ParseSetup(FormatSetup(*scene, Waves::Included), &reason);
    if (!again)
        std::abort();
    if (scene->surface.has_value() != again->surface.has_value())
        std::abort();
    if (scene->surface && (scene->surface->tableCount != again->surface->tableCount ||
                           !SameBits(scene->surface->values, again->surface->values) ||
                           !SameBits(scene->surface->velocities, again->surface->velocities)))
        std::abort();
    scene->surface.reset();
    again->surface.reset();
    // Picture names that are not UTF-8 are written with U+FFFD; the reader takes only UTF-8.
    if (!(*scene == *again))
        std::abort();
    return 0;
}
