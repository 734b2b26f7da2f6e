/*
 * Runs a setup without a window and saves the results asked for: it opens the scene, quiets the
 * medium's own thread, attaches the hooks, advances the tables one by one in the calling thread,
 * then writes the files. The medium semaphore is held from attaching the hooks until they are
 * detached. Within that span the planes, the picture and the probe record are taken, so the medium
 * can be destroyed before they are written. A setup that does not open or a movie that does not
 * start ends the run early; a later write failure still lets the other outputs be tried.
 */
#include "setup/Batch.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/medium/Milieu2D.h"
#include "core/painter/FrameLook.h"
#include "core/scene/ProbeRecord.h"
#include "core/scene/ProbeRecorder.h"
#include "core/scene/Scene.h"
#include "core/scene/SceneLook.h"
#include "core/scene/SourceDriver.h"
#include "interface/Bitmap.h"
#include "media/MediaFile.h"
#include "movies/MovieRecorder.h"
#include "setup/Npy.h"
#include "setup/Presets.h"
#include "setup/SetupFile.h"
#include "setup/WholeFile.h"
#include "translation/TranslationUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

// A file of that name, else a preset of that name.
std::optional<Scene> OpenSetup(const std::string& setup, std::string* reason) {
    struct stat info {};
    // An existing file wins over a preset of the same name. A name with a slash is taken as a path
    // even when nothing is there, and ReadSetupFile then gives the reason.
    if (stat(setup.c_str(), &info) != 0 && setup.find('/') == std::string::npos) {
        const std::string preset = PresetPath(setup);
        if (!preset.empty())
            return ReadSetupFile(preset, reason);
        *reason = "there is no file or preset named \"" + setup + "\"";
        return std::nullopt;
    }
    return ReadSetupFile(setup, reason);
}

// Rows lie kPlaneSide cells apart in the medium's planes, whatever the scene's size. Only the
// first Columns() cells of each are kept, which packs the result row by row as FormatNpy expects.
std::vector<float> ActiveCells(const float* plane, const Scene& scene) {
    std::vector<float> cells;
    cells.reserve(static_cast<size_t>(scene.CellCount()));
    for (int32_t y = 0; y < scene.Rows(); ++y)
        cells.insert(cells.end(), plane + y * kPlaneSide, plane + y * kPlaneSide + scene.Columns());
    return cells;
}

// The frame as the window paints it.
std::unique_ptr<BBitmap> Picture(const Scene& scene, const Milieu2D& medium, int32_t zoom) {
    const std::unique_ptr<FrameLook> look = LookOf(scene, medium, zoom);
    const FrameSource source = look->Source(medium.mValeurs);
    const FrameSize size =
        WholeFrameSize(source, scene.settings.dimensionX, scene.settings.dimensionY);
    // BRect's edges are inclusive, so a width of 100 pixels runs from 0 to 99.
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, size.width - 1, size.height - 1), B_RGB32);
    // RunBatch reports this null as B_NO_MEMORY.
    if (!bitmap->IsValid())
        return nullptr;
    PaintWholeFrame(source, size, static_cast<uint32_t*>(bitmap->Bits()), bitmap->BytesPerRow());
    return bitmap;
}

// The sum of value² of every cell of the active region over the tables it has seen: exact
// sums of exact squares in double, the mean taken once at the end.
struct SquareSum {
    std::vector<double> sums;
    int64_t tables = 0;
    int32_t columns = 0;
    int32_t rows = 0;

    // Runs as a table hook with the SquareSum as its context. The sums, columns and rows must be
    // set before the hook is added, since the loop checks no bounds.
    static void AfterTable(Milieu2D& milieu, void* context) {
        auto& sum = *static_cast<SquareSum*>(context);
        for (int32_t y = 0; y < sum.rows; ++y) {
            double* row = sum.sums.data() + static_cast<size_t>(y) * sum.columns;
            const float* values = milieu.mValeurs + y * kPlaneSide;
            for (int32_t x = 0; x < sum.columns; ++x)
                row[x] += static_cast<double>(values[x]) * values[x];
        }
        ++sum.tables;
    }
    // With no table counted the mean is zero in every cell, which avoids dividing by zero.
    std::vector<float> Mean() const {
        std::vector<float> mean(sums.size(), 0.0f);
        if (tables > 0)
            for (size_t i = 0; i < sums.size(); ++i)
                mean[i] = static_cast<float>(sums[i] / static_cast<double>(tables));
        return mean;
    }
};

} // namespace

int RunBatch(const BatchRequest& request, FILE* err) {
    std::string reason;
    std::optional<Scene> opened = OpenSetup(request.setup, &reason);
    if (!opened) {
        std::fprintf(err, "The setup could not be opened: %s.\n", reason.c_str());
        return 1;
    }
    Scene& scene = *opened;
    auto medium = std::make_unique<Milieu2D>(scene.settings.dimensionX, scene.settings.dimensionY);
    // The thread holds before its next table once it sees the pause under the semaphore; the
    // tables it may have run meanwhile moved nothing (every plane was still 0) and are not
    // counted, so that the sources start on the setup's clock.
    medium->mUserPause.store(true, std::memory_order_release);
    acquire_sem(medium->mSem);
    medium->mTableCount.store(0, std::memory_order_release);
    release_sem(medium->mSem);
    ApplyScene(scene, *medium);
    TableHooks hooks;
    SourceDriver sources;
    // Every table of the run, however long it is.
    ProbeRecorder recorder(std::max<int64_t>(1, request.tables));
    // The hook is given this object's address, so it is removed below while the object still
    // exists. The early return for the movie comes before any hook is set.
    SquareSum squares;
    squares.columns = scene.Columns();
    squares.rows = scene.Rows();
    if (!request.intensity.empty())
        squares.sums.assign(static_cast<size_t>(scene.CellCount()), 0.0);
    // The first table of the mean: 1000 tables with an average of 200 give 801, so 801 to 1000
    // count. With 50 tables this is -149, which the loop raises to 1, and all 50 count.
    const int64_t averageFrom = request.tables - std::max(1, request.average) + 1;

    // The movie is the window's: the setup's zoom, a frame every K tables, none skipped.
    std::unique_ptr<FrameLook> movieLook;
    // Declared after the look, so that it is destroyed before it.
    std::unique_ptr<MovieRecorder> movie;
    if (!request.movie.empty()) {
        movieLook = LookOf(scene, *medium, scene.settings.zoom);
        movie = std::make_unique<MovieRecorder>(
            movieLook->Source(nullptr), scene.settings.dimensionX, scene.settings.dimensionY,
            request.every > 0 ? request.every : MovieRecorder::kDefaultEvery, true);
        // Started ahead of the tables, so a movie that cannot start ends the run before any time
        // is spent on them.
        if (const status_t status = movie->Start(request.movie.c_str()); status != B_OK) {
            std::fprintf(err, "The movie could not be saved as \"%s\": %s.\n",
                         request.movie.c_str(), movie_write_reason(status));
            return 1;
        }
    }

    const bool progress = isatty(fileno(err)) == 1;
    const Clock::time_point start = Clock::now();
    Clock::time_point shown = start;
    // Held across the whole loop and the copying after it, so the medium's own thread cannot slip
    // in a table of its own between two of these.
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, scene.sources);
    if (!request.probes.empty())
        recorder.Set(hooks, *medium, scene.probes, {});
    for (int64_t table = 1; table <= request.tables; ++table) {
        // Equality adds the hook once, just before the first table of the mean, so that this table
        // is counted too.
        if (!request.intensity.empty() && table == std::max<int64_t>(1, averageFrom))
            hooks.Add(*medium, TableHooks::Order::Reads, &SquareSum::AfterTable, &squares);
        medium->AdvanceTable();
        if (movie)
            movie->TableDone(medium->mValeurs);
        // The clock is read for progress only at every 64th table, and a line is shown at most
        // once in 200 ms, which keeps the cost per table small.
        if (progress && (table & 63) == 0 &&
            Clock::now() - shown > std::chrono::milliseconds(200)) {
            shown = Clock::now();
            std::fprintf(err, "\rTable %lld of %lld", static_cast<long long>(table),
                         static_cast<long long>(request.tables));
            std::fflush(err);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (progress)
        std::fprintf(err, "\r");
    std::fprintf(err, "%lld tables in %.3f s: %.0f tables/s\n",
                 static_cast<long long>(request.tables), seconds,
                 seconds > 0 ? static_cast<double>(request.tables) / seconds : 0.0);
    // The surface goes into the scene itself, because the value and velocity planes and the saved
    // setup are all written from there.
    scene.surface = CaptureSurface(*medium);
    const std::vector<float> tension = ActiveCells(medium->mTensions, scene);
    const std::vector<float> friction = ActiveCells(medium->mFrictions, scene);
    std::unique_ptr<BBitmap> picture =
        request.picture.empty()
            ? nullptr
            : Picture(scene, *medium,
                      SimulationSettings::ZoomAccepted(request.zoom) ? request.zoom
                                                                     : scene.settings.zoom);
    const ProbeRecord record = recorder.Record(request.tables);
    sources.Set(hooks, *medium, {});
    recorder.Set(hooks, *medium, {}, {});
    hooks.Remove(*medium, &squares);
    release_sem(medium->mSem);
    medium.reset();

    int status = 0;
    // Only ever moves the status to 1, so a later success cannot hide an earlier failure.
    auto fail = [&](const std::string& what, const std::string& path, const std::string& why) {
        std::fprintf(err, "The %s could not be saved as \"%s\": %s.\n", what.c_str(), path.c_str(),
                     why.c_str());
        status = 1;
    };
    if (!request.picture.empty()) {
        const status_t written =
            picture ? BTranslationUtils::WriteBitmap(*picture, request.picture.c_str())
                    : B_NO_MEMORY;
        if (written != B_OK)
            fail("picture", request.picture, picture_write_reason(written));
    }
    // These pairs only point at the request's paths and at the cells, so both must stay alive and
    // unchanged through the loop.
    const std::pair<const std::string*, const std::vector<float>*> planes[] = {
        {&request.values, &scene.surface->values},
        {&request.velocities, &scene.surface->velocities},
        {&request.tension, &tension},
        {&request.friction, &friction},
    };
    for (const auto& [path, plane] : planes) {
        if (path->empty())
            continue;
        if (!WriteWholeFile(*path, FormatNpy(*plane, scene.Rows(), scene.Columns()), &reason))
            fail("plane", *path, reason);
    }
    if (!request.probes.empty() && !WriteWholeFile(request.probes, ProbeCsv(record), &reason))
        fail("probe data", request.probes, reason);
    if (!request.intensity.empty() &&
        !WriteWholeFile(request.intensity, FormatNpy(squares.Mean(), scene.Rows(), scene.Columns()),
                        &reason))
        fail("intensity", request.intensity, reason);
    if (!request.save.empty() && !WriteSetupFile(scene, Waves::Included, request.save, &reason))
        fail("setup", request.save, reason);
    // Stop can still fail after every frame was handed over, so its status counts towards the
    // result like any other output's.
    if (movie) {
        if (const status_t written = movie->Stop(); written != B_OK)
            fail("movie", request.movie, movie_write_reason(written));
    }
    return status;
}
