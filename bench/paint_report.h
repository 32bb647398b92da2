// Benchmark builds of the terminal: each paint of the monitor is reported on the
// descriptor named by PLQ_BENCH_PAINT_FD, as "<CLOCK_MONOTONIC ns> <frames taken> <last frame shown>".
#pragma once
#include "memo.h"

#include <functional>

// view: the widget that paints the lines; topLine: the first line it shows.
void ReportPaints(plat::TMemo* memo, QWidget* view, std::function<int()> topLine);
