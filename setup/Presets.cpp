#include "setup/Presets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "setup/SetupFile.h"

namespace fs = std::filesystem;

std::vector<Preset> PresetsBeside(const std::string& executable) {
    std::error_code error;
    const fs::path base = fs::path(executable).parent_path().parent_path();
    std::vector<Preset> presets;
    for (const fs::path& folder : {base / "setups", base / "share" / "ondara" / "setups"}) {
        if (!fs::is_directory(folder, error))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() == kSetupExtension && entry.is_regular_file(error))
                presets.push_back({entry.path().stem().string(), entry.path().string()});
        }
        break;
    }
    std::sort(presets.begin(), presets.end(),
              [](const Preset& a, const Preset& b) { return a.name < b.name; });
    return presets;
}

std::vector<Preset> Presets() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return PresetsBeside(executable.string());
}

std::string PresetPath(const std::string& name) {
    for (const Preset& preset : Presets())
        if (preset.name == name)
            return preset.path;
    return "";
}
