// The program: the control panel's application, run until the panel is closed or the terminal
// interrupts it. Its command line has --help, --version and Qt's own options (-platform, …),
// setup files to open, and two ways to run without any window: --batch and --presets.

#include <cstdio>

#include <malloc.h>

#include "commandline/CommandLine.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/TerminationSignals.h"
#include "setup/Batch.h"
#include "setup/Presets.h"

namespace {

constexpr int kMappedBlockBytes = 128 * 1024;
constexpr int kMallocArenas = 2;

} // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = {
        "ondara", ONDARA_VERSION,
        "An interactive two-dimensional wave simulator. It opens its control\n"
        "panel, where the physics, the grid and the colours are set and simulation\n"
        "windows are started; hold the mouse on a simulation window to drop\n"
        "ripples into the surface. Setup files given are opened each in a window.",
        ToolkitOptions::Accepted, SetupOptions::Accepted};
    ProgramArguments arguments;
    if (std::optional<int> status = read_command_line(argc, argv, program, &arguments))
        return *status;
    // Neither starts the display server nor an application object.
    if (arguments.presets) {
        for (const Preset& preset : Presets())
            std::printf("%s\t%s\n", preset.name.c_str(), preset.path.c_str());
        return 0;
    }
    if (arguments.batch) {
        const BatchArguments& batch = *arguments.batch;
        BatchRequest request;
        request.setup = batch.setup;
        request.tables = batch.tables;
        request.zoom = batch.zoom;
        request.picture = batch.picture;
        request.values = batch.values;
        request.velocities = batch.velocities;
        request.tension = batch.tension;
        request.friction = batch.friction;
        request.save = batch.save;
        request.movie = batch.movie;
        request.every = batch.every;
        request.probes = batch.probes;
        request.intensity = batch.intensity;
        request.average = batch.average;
        return RunBatch(request, stderr);
    }
    // A closed window's medium (5 MB) and frame buffers go back to the system: blocks this
    // large are mapped of their own and unmapped when freed, and two arenas keep what glibc
    // holds of small freed memory from growing with the threads that met under load. Left to
    // glibc's adaptive threshold, freed media were served again from the heap, where a small
    // block allocated meanwhile pinned them (RSS 55 MB → 255 MB after 25 windows came and went).
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    mallopt(M_ARENA_MAX, kMallocArenas);
    // Before the first thread starts, so that no thread takes the signals itself.
    TerminationSignals::Block();
    auto* app = new OndaraSettingsApp();
    if (!arguments.files.empty())
        app->OpenSetupFiles(arguments.files);
    {
        TerminationSignals watcher;
        app->Run();
    }
    delete app;
    return 0;
}
