// The built-in scalar function table: the functions a statement may call
// by name, with their argument counts and the node each call builds.
#pragma once

#include <cstdint>

class sqlFunction;
struct sqlParseState;

// The most arguments a call may pass to any function.
constexpr int32_t sqlMaxFunctionArguments = 50;

// Builds the node of a call at the name's token from args[0..max-1] (none
// past the count); none after recording an error.
using sqlBuiltinBuilder = sqlFunction* (*)(sqlParseState* state, int32_t token, sqlFunction** args,
                                           int32_t count);

struct sqlBuiltinFunction {
    const char* name;  // upper case; none ends a sub-table
    int32_t minArguments;
    int32_t maxArguments;
    sqlBuiltinBuilder build;
};

// Sub-tables by name length: entry n - 1 holds the names of n bytes (1 to
// 9), entry 9 the names of 10 bytes or more. Each ends with a row without
// name.
constexpr int32_t sqlBuiltinSubTables = 10;
extern const sqlBuiltinFunction* const sqlBuiltinFunctions[sqlBuiltinSubTables];

// The row of name (length bytes, compared whole, byte by byte), or none.
const sqlBuiltinFunction* sqlFindBuiltinFunction(const char* name, int32_t length);
