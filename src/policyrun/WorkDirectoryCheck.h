// The check of a directory the run makes work files in.
#pragma once

#include <string>

// Whether work files may safely be made in directory: the sort and the
// later phases open them by name, so no other user may be able to put a
// file or link of their choosing there. Every directory the path passes
// through (those behind its symbolic links included) must be writable by
// neither its group nor others unless it is sticky, and belong to the
// caller or root; each symbolic link on the way must belong to the caller
// or root. A relative path is taken from the working directory, whose
// ancestors count too. What cannot be examined is refused as well: a name
// that does not exist, one that is no directory, a link loop or more than
// 40 links, a working directory whose name cannot be found. 0, or after a
// message naming the directory and the directory, link or name at fault,
// the status: 13 (EACCES) for what another user could change, else the
// error met (2, 20, 40, 36, ...).
int checkWorkDirectory(const std::string& directory);
