// Byte-text utilities: SQL LIKE matching, pad trimming and hashing.
#ifndef TARQ_FOUNDATION_UCSTRING_H
#define TARQ_FOUNDATION_UCSTRING_H

// Strips pad bytes: mode 0 leading, 1 trailing, 2 both. *start moves past
// what was removed at the front; returns the new length.
int ucTrimPad(char** start, int length, int mode, char pad);
int ucTrimPad(const char** start, int length, int mode, char pad);

// SQL LIKE: 1 when the subject matches the pattern, else 0. anySequence
// matches any run of bytes, anyOne one whole UTF-8 character (by its lead
// byte); escape, when not null or empty, is a NUL-terminated text whose first
// UTF-8 character escapes the pattern byte after it. Runs in time
// proportional to pattern length times subject length.
int ucLikeMatch(const char* subject, int subjectLength, const char* pattern, int patternLength,
                char anySequence, char anyOne, const char* escape);
// The same with caller-provided scratch space of scratchBytes bytes (aligned
// as operator new aligns), used instead of the heap for patterns of more
// than 16 '%' runs when it is large enough; see ucLikeScratchBytes.
int ucLikeMatch(const char* subject, int subjectLength, const char* pattern, int patternLength,
                char anySequence, char anyOne, const char* escape, void* scratch, int scratchBytes);
// Scratch bytes that any pattern of at most patternLength bytes needs; 0
// when such a pattern never needs the heap.
int ucLikeScratchBytes(int patternLength);
// The same over NUL-terminated texts; null counts as empty.
int ucLikeMatch(const char* subject, const char* pattern, char anySequence, char anyOne,
                const char* escape);

// Multiplicative hash into 0..tableSize-1.
unsigned ucHash(const void* bytes, int length, unsigned tableSize);
unsigned ucHash(const char* text, unsigned tableSize);

#endif
