// WorkFile: the one stream class of the driver, for the work files of a
// run (inode list, weighted list, chosen list) and for each direction of a
// helper-protocol socket. It owns its C stream, remembers the last error
// number, reports open and write failures in one form, ends the process on
// an error when its exit flag is set, and removes its file at clean-up and
// at destruction (remove flag) unless -d 0x20 keeps work files.
//
// A work file opened for writing is always created anew, exclusively, with
// mode 0600 and without following a symbolic link: a file or link that
// already stands at the path is refused as an open failure (and is never
// removed by this object). Reading never follows a symbolic link either.
// A socket stream owns a duplicate of the socket descriptor, so closing
// one stream never closes the other stream's descriptor or the caller's.
#pragma once

#include <cstdio>
#include <memory>

#include "foundation/fcString.h"
#include "policyrun/Laundry.h"

class WorkFile : public virtual Cleanable {
  public:
    // Over a path. With an open mode ("r" or "w") the path is opened; a
    // failure prints "Error opening work file %s: %s\n" and, with the exit
    // flag, ends the process with the error number.
    WorkFile(const fcString& name, const char* mode, bool removeFlag, bool exitFlag);
    // Over a socket: the stream is made over a duplicate of fd (the caller
    // keeps fd); the remove flag is always clear.
    WorkFile(int fd, const fcString& name, const char* mode, bool exitFlag);
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile() override;

    virtual int error() const { return error_; }
    virtual const char* errorText() const;
    // Stores code as the error; returns its text.
    virtual const char* setError(int code);
    // Removes the file when the remove flag is set (unless -d 0x20); clears
    // the flag either way.
    void cleanup() override;
    // Closes the stream (0 when there is none) and forgets it. A stream that
    // was written is checked like every write: a failed close (the final
    // flush) prints "Error writing to work file %s: %s\n" and goes to
    // handle_error.
    virtual int close();
    const char* className() const override { return "WorkFile"; }
    // Stores code as the error; with the exit flag ends the process with it
    // (after "Exiting via WorkFile::handle_error(%d)\n" with -d 0x1).
    virtual void handle_error(int code);

    const fcString& name() const { return name_; }
    const char* path() const { return name_.text(); }
    FILE* stream() const { return stream_; }
    bool removeFlag() const { return remove_; }
    bool exitFlag() const { return exit_; }

  protected:
    // Prints the write-failure message for code and calls handle_error.
    void writeFailed(int code);

  private:
    void openPath(const char* mode);
    void openFailed(int code);

    fcString name_;
    FILE* stream_ = nullptr;
    // The read buffer of a work file opened for reading (kReadBuffer bytes):
    // records are read back in large blocks, not the stream's default.
    std::unique_ptr<char[]> readBuffer_;
    bool remove_;
    bool exit_;
    bool writing_ = false;
    int error_ = 0;
};
