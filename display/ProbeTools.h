#pragma once

// ProbeTools: the simulation window's measuring tools. Probes (add at a cell, remove all, the
// probes window), screens dragged as lines, the intensity view, the ruler, and the cell under
// the pointer shown in the window's title (its cell, value, tension and friction; and the
// ruler's length in cells and in the first source's wavelengths).
//
// Owner: the window's tools (WindowTools). Threads: the window's thread, with its looper lock
// held, writing the medium as every tool does (WithMedium). The probes window is its own
// looper: it is reached only through a messenger, and asked to quit when these tools go.

#include <cstdint>
#include <functional>
#include <string>

#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "kernel/OS.h"
#include "support/Point.h"

class BMessage;
class BView;
class Milieu2D;
class OndaraWindow;

enum class DragTool : int32_t { Off = 0, Screen = 1, Ruler = 2 };

class ProbeTools {
public:
    static constexpr bigtime_t kStatusInterval = 100000; // the title, at most 10 times a second

    // withMedium runs its argument with the medium held, as the window's tools do; title is
    // the title the window shows without the pointer's cell (it changes with the pause).
    ProbeTools(OndaraWindow* window, BView* view,
               std::function<void(const std::function<void(Milieu2D&)>&)> withMedium,
               std::function<std::string()> title);
    ~ProbeTools();
    ProbeTools(const ProbeTools&) = delete;
    ProbeTools& operator=(const ProbeTools&) = delete;

    // False when the cell lies outside the medium or the window has its 8 probes. Each change
    // of the probes or screens starts their record afresh.
    bool AddProbe(int32_t row, int32_t column);
    void RemoveProbes();
    // Opens the probes window unless it shows. Adding a probe or a screen opens it too.
    void ShowProbes();
    // False when an end lies outside the medium or the window has its 4 screens.
    bool AddScreen(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void RemoveScreens();
    void SetIntensityView(bool shown);
    bool IntensityView() const { return mIntensityView; }

    // The tool the primary button drags with (a second choice of the same tool turns it off).
    void SetDragTool(DragTool tool);
    DragTool Tool() const { return mTool; }
    // The button is held at the cell with the drag tool on; Release ends the drag.
    void DragTo(int32_t row, int32_t column);
    void DragEnds();

    // The pointer at a view point (the pulse's reading). Updates the title.
    void PointerAt(BPoint where, bool inside);

    // The ruler's length in cells, and in wavelengths of the first source (0 without one).
    double RulerCells() const;
    double RulerWavelengths() const;
    // The wavelength of waves of the period where the tension is: 2π / k, k solved from the
    // table's dispersion along an axis; 0 when waves of that period do not propagate there.
    static double Wavelength(double tension, int32_t period);

    // The menu's and the keys' commands (P, Shift+P, I, L); false for any other message.
    bool MessageReceived(BMessage* message);

private:
    void ApplyProbes();
    void UpdateTitle(const std::string& status);

    OndaraWindow* mWindow;
    BView* mView;
    std::function<void(const std::function<void(Milieu2D&)>&)> mWithMedium;
    std::function<std::string()> mTitle;
    BMessenger mProbesWindow;
    bool mIntensityView = false;
    DragTool mTool = DragTool::Off;
    bool mDragging = false;
    int32_t mFromRow = 0;
    int32_t mFromColumn = 0;
    int32_t mToRow = 0;
    int32_t mToColumn = 0;
    bool mRulerShown = false;
    bigtime_t mLastStatus = 0;
    std::string mShownTitle;
};

// What the menu's items send to the mouse view.
enum : uint32_t {
    kAddProbeCommand = FourCC("padd"), // "row", "column" (int32)
    kRemoveProbesCommand = FourCC("prms"),
    kShowProbesCommand = FourCC("pshw"),
    kScreenToolCommand = FourCC("pscr"),
    kRemoveScreensCommand = FourCC("prsc"),
    kIntensityViewCommand = FourCC("pint"),
    kMeasureCommand = FourCC("pmea"),
};
