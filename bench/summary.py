#!/usr/bin/env python3
"""One table of the benchmark figures: each with its goal and the ratio reached.

Reads the JSON that table_bench, frame_bench, running_bench, setup_bench, windows_bench and
view3d_bench write (--benchmark_out) and takes the median of their repetitions. Every ratio
compares two measurements of the same run. With WINDOWS.json it also prints the windows side by
side; VIEW3D-FRAMES.json is view3d_bench's run on two cores, VIEW3D-TABLES.json on four.
Usage: summary.py TABLE.json FRAME.json RUNNING.json SETUP.json
                  [WINDOWS.json [VIEW3D-FRAMES.json VIEW3D-TABLES.json]]
"""

import json
import sys


def medians(path):
    """Benchmark name (without the aggregate suffix) -> its median run."""
    with open(path, encoding="utf-8") as f:
        runs = json.load(f)["benchmarks"]
    found = {}
    for run in runs:
        if run.get("aggregate_name") == "median":
            found[run["run_name"]] = run
    if not found:  # a single repetition has no aggregates
        for run in runs:
            found.setdefault(run["run_name"], run)
    return found


def main(table_path, frame_path, running_path, setup_path, windows_path=None,
         view3d_frames_path=None, view3d_tables_path=None):
    table, frame, running = medians(table_path), medians(frame_path), medians(running_path)
    setup = medians(setup_path)
    windows = medians(windows_path) if windows_path else {}
    view3d_frames = medians(view3d_frames_path) if view3d_frames_path else {}
    view3d_tables = medians(view3d_tables_path) if view3d_tables_path else {}

    def time(runs, prefix):
        names = [n for n in runs if n.startswith(prefix)]
        if len(names) != 1:
            raise SystemExit(f"no single benchmark named {prefix}*: {names}")
        return runs[names[0]]["real_time"]

    rows = []  # (figure, goal text, reached, met)

    def at_least(figure, reached, goal, unit=""):
        rows.append((figure, f">= {goal:g}{unit}", f"{reached:.3g}{unit}", reached >= goal))

    def at_most(figure, reached, goal, unit=""):
        rows.append((figure, f"<= {goal:g}{unit}", f"{reached:.3g}{unit}", reached <= goal))

    for size in (510, 256, 100):
        share = running[f"Running/{size}/iterations:1/manual_time"]["share"]
        at_least(f"running rate {size}² / (1 ms sleep + table alone)", share, 0.95)
    for preset in ("double-slit", "lens", "resonant-box"):
        at_most(f"open the {preset} preset to its first frame",
                time(running, f"OpenPreset/{preset}/"), 300, " ms")

    for size in (510, 256):
        alone = time(table, f"TableIn/Alone/{size}/")
        painted = time(table, f"TableIn/WhilePainted/{size}/")
        at_most(f"table while painted / alone, {size}²", painted / alone, 1.1, "x")
    for size in (510, 256):
        alone = time(table, f"TableIn/Alone/{size}/")
        slept = time(table, f"TableIn/AfterSleep/{size}/")
        rows.append((f"table after the 1 ms sleep / alone, {size}²", "-", f"{slept / alone:.2f}x",
                     None))

    bare = time(table, "Sources/None/510")
    driven = time(table, "Sources/64Moving16/510")
    at_most("64 sources (16 moving) / none, table 510²", (driven / bare - 1) * 100, 5, "%")

    reference = time(table, "Table/Reference/510")
    # The production table's name says which kernel it is: Table/Auto(Avx2)/510.
    production = [run["real_time"] for name, run in table.items()
                  if name.startswith("Table/Auto(") and name.endswith("/510")][0]
    at_least("table alone / plain -O2 reference, 510²", reference / production, 5, "x")
    plain = time(table, "TableAdvance/Plain/510")
    averaged = time(table, "TableAdvance/Intensity/510")
    at_most("intensity view's average / table, 510²", (averaged - plain) / plain * 100, 10, "%")

    goals = {0: {1: 0.09, 2: 0.25, 4: 0.80, 8: 0.90, 16: 0.90},
             1: {1: 0.06, 2: 0.18, 4: 0.55, 8: 0.90, 16: 0.90}}
    for mode, label in ((0, "colour"), (1, "translucent")):
        for zoom, goal in goals[mode].items():
            memset = frame[f"BM_Memset/zoom:{zoom}"]["real_time"]
            paint = frame[f"BM_PaintFrame/mode:{mode}/zoom:{zoom}"]["real_time"]
            at_least(f"frame {label} zoom {zoom} / memset", memset / paint * 100, goal * 100, "%")

    # Not a goal: memset against plain vector stores of the same bytes, the kind the painter
    # uses. Above 100% memset writes in a way the painter cannot (its string instructions).
    for zoom in (1, 2, 4, 8, 16):
        fill = frame.get(f"BM_StoreFill/zoom:{zoom}")
        if fill is not None:
            memset = frame[f"BM_Memset/zoom:{zoom}"]["real_time"]
            rows.append((f"memset zoom {zoom} / plain vector stores", "-",
                         f"{fill['real_time'] / memset * 100:.3g}%", None))

    # Google Benchmark reports each in its own unit: the setup file's in ms, the tables' in µs.
    at_most("setup 510² with waves: write", time(setup, "Setup/Write/510"), 100, " ms")
    at_most("setup 510² with waves: read", time(setup, "Setup/Read/510"), 100, " ms")
    alone = time(table, "TableIn/Alone/510/")
    batch = time(setup, "Batch/Table/510")
    at_least("batch table rate / table alone, 510²", alone / batch, 0.95, "x")
    scaling = []
    if windows:
        def case(name):
            return windows[f"{name}/iterations:1/manual_time"]
        one = case("Windows/1")
        for count in (1, 2, 4, 8):
            c = case(f"Windows/{count}")
            scaling.append((count, c["tables_per_s"], c["presented_per_s"], c["longest_gap_ms"],
                            c["cpu_per_window"], c["drawing_cpu_per_window"]))
            if count > 1:
                at_least(f"tables/s per window, {count} windows / 1 window",
                         c["tables_per_s"] / one["tables_per_s"], 0.9)
        eight = case("Windows/8")
        at_least("presented frames/s of each window, 8 windows", eight["presented_per_s"], 55)
        at_most("longest gap between presentations, 8 windows", eight["longest_gap_ms"], 40,
                " ms")
        at_most("drawing thread of a running window, zoom 1",
                one["drawing_cpu_per_window"] * 100, 5, "%")
        at_most("drawing thread of a running window, zoom 4",
                case("Windows/1/zoom:4")["drawing_cpu_per_window"] * 100, 20, "%")
        at_most("a paused window, whole process", case("Windows/1/paused")["cpu_per_window"] * 100,
                2, "%")
        press = case("PressToPixel/4others")
        at_most("press to pixel, 4 other windows, p90", press["p90_ms"], 20, " ms")
        rows.append(("press to pixel, 4 other windows, median", "-", f"{press['p50_ms']:.3g} ms",
                     None))

    if view3d_frames:
        def beside(runs, what, size):
            return runs[f"Beside/{what}/{size}/iterations:1/manual_time"]
        at_least("3-D view's frames/s, 256², 2 cores",
                 beside(view3d_frames, "View3D", 256)["frames_per_s"], 30)
        rows.append(("3-D view's frames/s, 510², 2 cores", "-",
                     f"{beside(view3d_frames, 'View3D', 510)['frames_per_s']:.3g}", None))
        for size in (256, 510):
            alone = beside(view3d_tables, "Alone", size)["tables_per_s"]
            viewed = beside(view3d_tables, "View3D", size)["tables_per_s"]
            filmed = beside(view3d_tables, "Movie", size)["tables_per_s"]
            at_least(f"tables/s with the 3-D view / alone, {size}², 4 cores", viewed / alone, 0.9)
            at_most(f"recording's cost to the tables/s, {size}², 4 cores",
                    (1 - filmed / alone) * 100, 5, "%")

    width = max(len(r[0]) for r in rows)
    print(f"{'figure':<{width}}  {'goal':>9}  {'reached':>9}")
    for figure, goal, reached, met in rows:
        mark = "" if met is None else ("  met" if met else "  MISSED")
        print(f"{figure:<{width}}  {goal:>9}  {reached:>9}{mark}")
    if scaling:
        print()
        print("windows of 510², side by side  tables/s each  presented/s  longest gap"
              "  CPU each  drawing thread")
        for count, tables, presented, gap, cpu, drawing in scaling:
            print(f"{count:>30}  {tables:>12.0f}  {presented:>11.1f}  {gap:>8.0f} ms"
                  f"  {cpu * 100:>7.1f}%  {drawing * 100:>13.2f}%")


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6, 8):
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
