#pragma once

// The batch run: a setup run for a number of tables without any window or display, as fast as
// the table allows, then written out as asked. The tables are exactly a window's: the medium's
// own thread is held (its user pause) and each table runs in the calling thread under the
// medium semaphore, as a paused window's Step runs one, with the sources on the same hook; so
// N tables here give the planes of N steps there, bit for bit.
//
// Main thread of a process without an application object; no display server is started.

#include <cstdint>
#include <cstdio>
#include <string>

struct BatchRequest {
    std::string setup; // a setup file, or a preset's name
    int64_t tables = 0;
    int32_t zoom = 0; // the picture's zoom (1..16); 0: the setup's
    // Where to write each; empty: not asked for.
    std::string picture; // the frame as the window would show it; format by extension
    std::string values;  // .npy planes, float32, (dimension Y + 1) × (dimension X + 1)
    std::string velocities;
    std::string tension;
    std::string friction;
    std::string save;  // the setup with its waves
    std::string movie; // every `every`-th table as the window shows it; format by extension
    int32_t every = 0; // 0: the window's default
    // The setup's probes after every table of the run, as CSV (ProbeCsv).
    std::string probes;
    // The mean of value² over the last `average` tables of the run (all of them when it has
    // fewer), per cell, as a .npy plane of the values' shape.
    std::string intensity;
    int32_t average = 200;
};

// Runs it. 0 when everything asked for was written; 1 with a line on err when the setup could
// not be opened ("The setup could not be opened: …") or an output not written. Progress goes
// to err while it is a terminal, and the table rate once the tables are run.
int RunBatch(const BatchRequest& request, FILE* err);
