// A movie recorded as a batch run records it: every K-th table of a medium, waited for, so the
// movie has exactly N / K frames of the window's size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/medium/Drop.h"
#include "core/medium/testing/HeldMedium.h"
#include "core/painter/ColorTable.h"
#include "media/MediaFile.h"
#include "movies/MovieRecorder.h"

namespace {

namespace fs = std::filesystem;

// Matches the medium's table hook, whose context is untyped: the pointer registered with it must
// be a live MovieRecorder for as long as the hook is set.
void RecordTable(Milieu2D& milieu, void* recorder) {
    static_cast<MovieRecorder*>(recorder)->TableDone(milieu.PlanDesValeurs());
}

TEST(MovieRecorder, ABatchMovieHasOneFrameEveryKTables) {
    char folder[] = "/tmp/ondara-recorder-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    uint32_t colors[256];
    BuildColorTable(colors, 0, 0xFFFF, 0.07f);
    struct Case {
        const char* leaf;
        int32_t zoom;
        int32_t tables;
        int32_t every;
    };
    // Neither table count is a multiple of its interval: 103 / 5 gives 20 frames with three tables
    // over, 40 / 3 gives 13 with one over. Leftover tables must add no frame.
    for (const Case& c : {Case{"batch.mp4", 1, 103, 5}, Case{"batch.webm", 2, 40, 3}}) {
        SCOPED_TRACE(c.leaf);
        HeldMedium medium(64, 48);
        medium->InitK(1.0f);
        medium->InitF(1.0f);
        acquire_sem(medium->mSem);
        StampDrop(*medium, 24, 32);
        release_sem(medium->mSem);

        FrameSource look;
        look.image = medium->mImage;
        look.colorTable = colors;
        look.horizontalZoom = c.zoom;
        look.verticalZoom = c.zoom;
        MovieRecorder recorder(look, 64, 48, c.every, true);
        const std::string path = std::string(folder) + "/" + c.leaf;
        ASSERT_EQ(recorder.Start(path.c_str()), B_OK);
        // The context goes in before the hook, so the hook can't run with a null recorder.
        medium->mTableHookContext = &recorder;
        medium->mTableHook = &RecordTable;
        medium.Advance(c.tables);
        // Unhooked before Stop, which deletes the semaphores TableDone uses; the recorder is also
        // destroyed before the medium.
        medium->mTableHook = nullptr;
        // Stop returns after the queued frames are encoded and the file is closed, so the counts
        // and the movie are final from here.
        ASSERT_EQ(recorder.Stop(), B_OK);
        EXPECT_EQ(recorder.FramesSkipped(), 0);
        EXPECT_EQ(recorder.FramesWritten(), c.tables / c.every);

        BMediaFile movie(path.c_str());
        ASSERT_EQ(movie.InitCheck(), B_OK);
        // zoom × dimension + 1 pixels, rounded up to even.
        EXPECT_EQ(movie.Width(), c.zoom * 64 + 2);
        // Zoom 1 gives 65 × 49, padded to 66 × 50; zoom 2 gives 129 × 97, padded to 130 × 98.
        EXPECT_EQ(movie.Height(), c.zoom * 48 + 2);
        EXPECT_EQ(movie.CountFrames(), c.tables / c.every);
    }
    fs::remove_all(folder);
}

} // namespace
