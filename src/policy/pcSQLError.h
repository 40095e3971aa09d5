// formatSQLError: the one-line English text of the SQL code in a status
// area, for the policy package's error text. The texts are messages of
// catalogue set 52 (looked up with nlsGetMsg, which falls back to the
// built-in text when the catalogue or the message is missing, or when the
// catalogue's text asks for other arguments than the built-in one). The
// placeholders %1$s..%5$s take the area's message tokens 1 to 5; a control
// byte inside a token is written as a blank, because tokens carry file
// names and the text reaches a terminal. A token is only ever an argument,
// never part of the format.
#pragma once

#include <cstdint>

#include "foundation/fcRC.h"

class fcString;
class sqlStatusArea;

// Catalogue set of the SQL and policy error texts.
constexpr int pcSQLErrorSet = 52;
// Message of every code without a text of its own: "Unexpected SQL result
// code - %1$d." with the code.
constexpr int pcSQLErrorUnexpectedMsg = 72;
// The formatted line holds at most this many bytes; a longer one is cut.
constexpr int pcSQLErrorMaxLine = 1023;

// Assigns the line (without a line feed) to text, replacing what it held:
// the empty text for 0, 3, 100 and -421. Returns the class of the code:
// 0 for 0, 1, 2, 3 and 100; 3001 for -200; 50002 for -307; 50004 for -343,
// -344 and -351; 50010 for the run-time errors -400..-416 (but -405, -406
// and -412); 50011 for -421; 99001 for -300, -412 and every code without a
// text of its own; 50001 for the other codes that have a text.
fcRC formatSQLError(const sqlStatusArea* status, fcString* text);

// The catalogue message number of a code: 0 for the codes with the empty
// text, pcSQLErrorUnexpectedMsg for a code without a text of its own.
int pcSQLErrorMessage(int32_t code);
