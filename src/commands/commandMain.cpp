// The main of every command front end. The build names the program's row
// with TARQ_COMMAND_NAME; showfilesets and alterfileset are built with
// TARQ_COMMAND_JUNCTIONS and the junction-path checks.
#include "commands/commandTable.h"
#include "commands/frontEnd.h"
#include "runtime/inheritedState.h"

#if TARQ_COMMAND_JUNCTIONS
#include "commands/junctionPaths.h"
#endif

#ifndef TARQ_COMMAND_NAME
#error "TARQ_COMMAND_NAME must name the program's row"
#endif

namespace {

constexpr int kRow = findCommandRow(TARQ_COMMAND_NAME);
static_assert(kRow >= 0, "TARQ_COMMAND_NAME is not a row of the command table");
constexpr const CommandRow& row = commandTable[kRow];

#if TARQ_COMMAND_JUNCTIONS
static_assert(row.kind == FrontEndKind::ShowFilesets || row.kind == FrontEndKind::AlterFileset);
constexpr FrontEndCheck kCheck =
    row.kind == FrontEndKind::ShowFilesets ? showfilesetsCheck : alterfilesetCheck;
#else
static_assert(row.kind != FrontEndKind::ShowFilesets && row.kind != FrontEndKind::AlterFileset,
              "showfilesets and alterfileset are built with TARQ_COMMAND_JUNCTIONS");
constexpr FrontEndCheck kCheck = nullptr;
#endif

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    defaultChildSignal();  // the editor of an edit request is waited for
    return frontEndExitStatus(runFrontEnd(row, argc, argv, kCheck));
}
