// The batch movie's encoding rate: frames of a 510 × 510 medium at zoom 1 (512 × 512 pixels),
// painted and encoded as a batch run records them (the recorder waits for the encoder), one
// frame a table. Frames per second are the items per second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/medium/Drop.h"
#include "core/medium/testing/HeldMedium.h"
#include "core/painter/ColorTable.h"
#include "movies/MovieRecorder.h"

namespace {

void BM_BatchMovie(benchmark::State& state) {
    const char* leaf = state.range(0) == 0 ? "bench.mp4" : "bench.webm";
    char folder[] = "/tmp/ondara-movie-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    HeldMedium medium(510, 510);
    medium->InitK(1.0f);
    medium->InitF(1.0f);
    for (int32_t row = 40; row < 480; row += 60)
        for (int32_t column = 40; column < 480; column += 70)
            StampDrop(*medium, row, column);
    uint32_t colors[256];
    BuildColorTable(colors, 0, 0xFFFF, 0.07f);
    FrameSource look;
    look.image = medium->mImage;
    look.colorTable = colors;
    MovieRecorder recorder(look, 510, 510, 1, true);
    const std::string path = std::string(folder) + "/" + leaf;
    if (recorder.Start(path.c_str()) != B_OK) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    for (auto _ : state) {
        // The waves move between frames, as they do in a run.
        medium->Propage(TableKernel::Auto);
        recorder.TableDone(medium->PlanDesValeurs());
    }
    // The frames still in the encoder count too.
    recorder.Stop();
    state.SetItemsProcessed(recorder.FramesWritten());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BatchMovie)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
