// Message catalogue access: locale and catalogue start-up, the one message
// lookup by (set, number, default text), the locale's yes/no words, and the
// error-number helpers that read and set errno in the internal numbering.
#pragma once

#include <nl_types.h>

// Catalogue table entries are written NLSMSG(set, number, "default text");
// the build collects every such entry (and every nlsGetMsg call with literal
// set and number) into trov.cat.
#define NLSMSG(set, num, text) set, num, text

// The process-wide catalogue descriptor. It holds the invalid descriptor
// ((nl_catd)-1) before nlsInit, when no catalogue was found, and after
// nlsTerm, so a lookup at any time yields at least its default text.
extern nl_catd nlsCatalog;

// Sets the whole locale from the environment, opens "trov.cat" and makes
// standard output and standard error line-buffered. Call first in main.
void nlsInit();

// Opens a catalogue: a name with a "/" is its path; another name is looked
// for as the platform's catalogue open looks for it (each element of
// NLSPATH, then the system's catalogue folders, with the locale of LANG).
// Unlike that open, a candidate that is no file (a FIFO, a socket, a
// directory) is passed over rather than waited on. The catalogue, or the
// invalid descriptor when none is found.
nl_catd nlsOpenCatalog(const char* name);

// The catalogue's text of (set, num), or defText when the catalogue or the
// message is missing, or when the catalogue's text does not take the same
// printf conversions as defText. errno is left as it was.
const char* nlsGetMsg(int set, int num, const char* defText);

// The locale's answer for a locale item; a null or empty YESSTR/NOSTR answer
// becomes "yes"/"no".
const char* nlsLangInfo(int item);

// Closes the catalogue; always 0.
int nlsTerm();

// errno converted to the internal numbering (TARQErrno).
int getErrno();
// Sets errno to TARQToSystemErrno(code).
void setErrno(int code);
// errno as it stands.
int getSystemErrno();
// Always -1.
int failureResult();
