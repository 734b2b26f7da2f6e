// ondara-make-maps <output-folder> [<setups-folder>]: writes the example maps there as PNG
// files, and the presets as setup files into the second folder when one is given, creating the
// folders if needed. Exit status 0 on success, 1 when a file cannot be written, 2 on bad use.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "setup/PresetScenes.h"
#include "setup/SetupFile.h"
#include "tools/make-maps/ExampleMaps.h"
#include "translation/TranslationUtils.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] == '\0' || (argc == 3 && argv[2][0] == '\0')) {
        std::fprintf(stderr, "usage: ondara-make-maps <output-folder> [<setups-folder>]\n");
        return 2;
    }
    std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "ondara-make-maps: cannot create %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    for (const ExampleMap& map : ExampleMaps()) {
        std::unique_ptr<BBitmap> bitmap = map.make();
        std::string path = (folder / map.fileName).string();
        if (!bitmap->IsValid() ||
            BTranslationUtils::PutBitmap(*bitmap, path.c_str(), "png") != B_OK) {
            std::fprintf(stderr, "ondara-make-maps: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (argc < 3)
        return 0;
    std::filesystem::path setups(argv[2]);
    std::filesystem::create_directories(setups, error);
    if (error) {
        std::fprintf(stderr, "ondara-make-maps: cannot create %s: %s\n", argv[2],
                     error.message().c_str());
        return 1;
    }
    for (const Scene& scene : PresetScenes()) {
        const std::string path = (setups / (scene.name + kSetupExtension)).string();
        std::string reason;
        if (!WriteSetupFile(scene, Waves::Left, path, &reason)) {
            std::fprintf(stderr, "ondara-make-maps: cannot write %s: %s\n", path.c_str(),
                         reason.c_str());
            return 1;
        }
    }
    return 0;
}
