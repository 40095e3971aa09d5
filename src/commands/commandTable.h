// The command front ends: one row per program. Each program is the shared
// main (commandMain.cpp) built with TARQ_COMMAND_NAME naming its row; the
// build reads the program names from this table.
#pragma once

#include <string_view>

// Where a front end's device name comes from.
enum class DeviceRule : unsigned char {
    FirstArg,    // argv[1] (none without arguments)
    None,        // the empty name
    FromOptions  // daemonstate: chosen from its options
};

// The few front ends with checks of their own.
enum class FrontEndKind : unsigned char {
    Plain,
    RootCheckQuiet,   // newestsnap, snapdirs: root unless no argument or "-q" after the device
    RootCheckSingle,  // showsnapshots: root unless at most one argument
    DaemonState,
    DetachFs,
    AlterFileset,
    ShowFilesets
};

struct CommandRow {
    const char* name;
    int command;
    DeviceRule device;
    FrontEndKind kind;
    bool commaLists;  // -F lists joined with "," under the program's own name
};

// clang-format off
inline constexpr CommandRow commandTable[] = {
    {"makefs",              1, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"dropfs",              3, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"showfs",              4, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"alterfs",             5, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"dropdisk",            7, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"swapdisk",            8, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"alterdisk",           9, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"showdisks",          10, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"fsrepair",           11, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"rebalancefs",        13, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"fsdebug",            15, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"freespace",          17, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"quotaenable",        18, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"quotadisable",       19, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"quotareport",        21, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"quotaedit",          22, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"verifyquota",        23, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"daemonstate",        24, DeviceRule::FromOptions, FrontEndKind::DaemonState,     false},
    {"alterpool",          27, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"compactfs",          29, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"altermanager",       31, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"clustershell",       32, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"dropsnapshot",       34, DeviceRule::FirstArg,    FrontEndKind::Plain,           true},
    {"restoresnapshot",    35, DeviceRule::FirstArg,    FrontEndKind::Plain,           true},
    {"showsnapshots",      36, DeviceRule::FirstArg,    FrontEndKind::RootCheckSingle, true},
    {"defaultquotaenable", 37, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"defaultquotadisable",38, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"defaultquotaedit",   39, DeviceRule::None,        FrontEndKind::Plain,           false},
    {"newestsnap",         40, DeviceRule::FirstArg,    FrontEndKind::RootCheckQuiet,  false},
    {"snapdirs",           41, DeviceRule::FirstArg,    FrontEndKind::RootCheckQuiet,  false},
    {"fileident",          43, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"fscontrol",          44, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"clusterauth",        45, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"shareddiskaccess",   48, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"shareddiskprobe",    49, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"showpolicy",         51, DeviceRule::FirstArg,    FrontEndKind::Plain,           false},
    {"makefileset",        52, DeviceRule::FirstArg,    FrontEndKind::Plain,           true},
    {"dropfileset",        53, DeviceRule::FirstArg,    FrontEndKind::Plain,           true},
    {"showfilesets",       56, DeviceRule::FirstArg,    FrontEndKind::ShowFilesets,    true},
    {"alterfileset",       57, DeviceRule::FirstArg,    FrontEndKind::AlterFileset,    true},
    {"detachfs",           59, DeviceRule::FirstArg,    FrontEndKind::DetachFs,        false},
    {"reattachfs",         62, DeviceRule::None,        FrontEndKind::Plain,           false},
};
// clang-format on

inline constexpr int commandTableSize = sizeof commandTable / sizeof commandTable[0];
static_assert(commandTableSize == 42);

// The row of a program name, or -1.
constexpr int findCommandRow(std::string_view name) {
    for (int i = 0; i < commandTableSize; i++) {
        if (name == commandTable[i].name) return i;
    }
    return -1;
}
