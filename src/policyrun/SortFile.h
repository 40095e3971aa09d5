// Sorting a work-file list in place with the external sort command.
#pragma once

#include <string>

// The command text: the sort command, a blank, the extra words, " -T " and
// the directory (left out when the directory is empty), " -o ", the file,
// a blank and the file again. A file or directory name that the shell
// would read as more than one plain word is quoted, and a file name that
// begins with "-" gets a leading "./".
std::string sortCommandText(const char* file, const char* command, const char* extra,
                            const char* directory);

// Runs the command text through the shell (printed first with -d 0x1).
// 0 on success; otherwise "Error on system(%s): rc=%d\n" with the text and
// the command's result (its exit status, 128 plus the number of the signal
// that ended it, or the error number when it could not run), which is
// returned: never 0 for a failure.
int sort_file(const char* file, const char* command, const char* extra, const char* directory);
