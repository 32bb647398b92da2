// Built into the benchmark's copy of the shipped terminal: its monitor reports its paints.
#include "paint_report.h"

namespace {
const bool reported = (plat::TMemo::SetCreatedHook([](plat::TMemo* m) {
                           ReportPaints(m, m->viewport(), [m] { return m->TopLine(); });
                       }),
                       true);
} // namespace
