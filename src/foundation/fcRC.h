// fcRC: a signed 32-bit return code (0 success), returned by value.
//
// Creating a code from an integer calls the process-wide trace hook with it
// when one is installed. The hook words are plain variables: install them
// before other threads start.
#pragma once

#include <cstdint>

class fcRC {
  public:
    // Sees every code created; its result is ignored.
    using Hook = int (*)(int32_t code);
    // Turns a code into a text.
    using TextFunction = const char* (*)(int32_t code);

    fcRC(int32_t code = 0) : code_(code) {
        if (hook_ != nullptr) hook_(code);
    }
    fcRC(const fcRC&) = default;
    fcRC& operator=(const fcRC&) = default;

    int32_t value() const { return code_; }
    operator int32_t() const { return code_; }

    // The installed code-to-text function's text for this code ("" by default).
    const char* text() const { return textFunction_(code_); }

    // Installs both words; a null text function installs the default one.
    static void setHooks(Hook hook, TextFunction textFunction);
    // Removes the hook and installs the default text function.
    static void clearHooks();

    // 0 for 0, 11002 for ENOSPC (28), 11001 for any other error number.
    static fcRC fromErrno(int err);

  private:
    static const char* defaultText(int32_t code);

    int32_t code_;
    static Hook hook_;
    static TextFunction textFunction_;
};

static_assert(sizeof(fcRC) == 4, "fcRC is one 32-bit word");
