// Fileset junction paths of showfilesets and alterfileset: a junction path
// is handed to the daemon in its inode form "/TARQ:<inode number><path>",
// found through the file system library.
#pragma once

// The inode form of an absolute path (a relative one comes back as it is,
// in a copy). 0 with *out malloc'ed, or an internal code (the library's
// stat failure, 12).
int junctionToInodePath(const char* path, char** out);

// showfilesets: rewrites the absolute paths among the arguments and the
// paths of a -J list into their inode forms. 0 with *newArgc/*newArgv (the
// old vector when nothing was listed), or the internal code of the failure
// (its message printed).
int rewriteJunctionArgs(int argc, char** argv, int* newArgc, char*** newArgv);

// The checks of the two programs (see frontEnd.h, FrontEndCheck).
int showfilesetsCheck(int* argc, char*** argv);
int alterfilesetCheck(int* argc, char*** argv);
