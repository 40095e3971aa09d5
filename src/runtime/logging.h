// Generic error logging entry, assertion failure and log sequence numbers.
//
// logGenIF has two bodies with one interface: tarq_logstub holds the stub
// (logs nothing; policyrun links it), the command client the full logger.
#pragma once

// Logs a generic record. Stub: -1 (with a line on stderr) when bit 0 of
// flags is set, else 0.
int logGenIF(unsigned flags, const char* file, unsigned line, int retCode, int reasonCode,
             const char* text, const char* expression, unsigned tag);

// Hands the failure to logGenIF, then reports the failed assertion on
// stderr and aborts. Callers pass flags 2, their file and line, zeros for
// retCode, reasonCode, tag and text, and the failed condition as expression.
[[noreturn]] void logAssertFailed(unsigned flags, const char* file, unsigned line, int retCode,
                                  int reasonCode, unsigned tag, const char* text,
                                  const char* expression);

// Second logging stub: -1 (with a line on stderr) when bit 0 of flags is set,
// else 0. The further arguments are ignored.
int LOGSPECIFIC(unsigned flags, ...);

// Next log sequence number, 0 to 16777215 (seeded from the clock).
unsigned logNextSeqNo();
