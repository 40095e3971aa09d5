// Comparison of the printf conversions of two format texts, used to decide
// whether a catalogue text may stand in for its built-in default.
#pragma once

// True when candidate reads exactly the same arguments as reference: the
// same number of arguments and, argument by argument (numbered "%n$"
// arguments by their number), the same type. A format that mixes numbered
// and unnumbered conversions, uses an unknown conversion or more than 64
// arguments never matches.
bool nlsFormatsMatch(const char* reference, const char* candidate);
