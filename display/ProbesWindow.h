#pragma once

// ProbesWindow: the plots of a simulation window's probes and screens, live. Each probe's value
// against the table count over the last 2,000 tables, scrolling, with its numbers underneath
// (the value now, the peak-to-peak amplitude, the period from its crossings); each screen's
// intensity along its line; and "Save Probe Data…", which writes the probes' record and the
// screens' profiles as CSV files.
//
// Owner: itself once shown (a window is deleted in its own thread when it quits); the
// simulation window asks it to quit when it goes. Threads: everything in its own thread. It
// reads the recorder by copies under the recorder's own short lock, never the medium's
// semaphore, and shares the recorder, so it may outlive the simulation window (the record
// then stands still).

#include <memory>
#include <string>
#include <vector>

#include "app/AppDefs.h"
#include "interface/Window.h"

class BChartView;
class BFilePanel;
class BStringView;
class ProbeRecorder;

enum : uint32_t {
    kSaveProbeDataCommand = FourCC("psav"),
};

class ProbesWindow : public BWindow {
public:
    static constexpr bigtime_t kRedrawInterval = 25000; // 40 plots a second

    ProbesWindow(BRect frame, const std::string& simulationTitle,
                 std::shared_ptr<ProbeRecorder> recorder);
    ~ProbesWindow() override;

    // "Probes — " and the simulation window's title.
    static std::string TitleFor(const std::string& simulationTitle);
    // Where the screens' profiles go when the probes' data goes to `path`: "-screens" before
    // its extension.
    static std::string ScreensPathFor(const std::string& path);

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override { return true; }

    // Replots from the recorder. Window's thread (its pulse).
    void Refresh();
    // Writes the probes' CSV to the path and, when there are screens, theirs beside it; false
    // with the reason otherwise.
    bool SaveData(const std::string& path, std::string* reason);

    BChartView* ProbePlot() const { return mProbePlot; }
    BChartView* ScreenPlot() const { return mScreenPlot; }
    BStringView* ProbeLine(int32_t index) const;

private:
    void SaveRequested(BMessage* message);

    std::shared_ptr<ProbeRecorder> mRecorder;
    BChartView* mProbePlot = nullptr;
    BChartView* mScreenPlot = nullptr;
    std::vector<BStringView*> mLines;
    std::unique_ptr<BFilePanel> mSavePanel;
};
