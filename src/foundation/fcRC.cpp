#include "foundation/fcRC.h"

#include <cerrno>

fcRC::Hook fcRC::hook_ = nullptr;
fcRC::TextFunction fcRC::textFunction_ = &fcRC::defaultText;

const char* fcRC::defaultText(int32_t) { return ""; }

void fcRC::setHooks(Hook hook, TextFunction textFunction) {
    hook_ = hook;
    textFunction_ = textFunction != nullptr ? textFunction : &fcRC::defaultText;
}

void fcRC::clearHooks() {
    hook_ = nullptr;
    textFunction_ = &fcRC::defaultText;
}

fcRC fcRC::fromErrno(int err) {
    if (err == 0) return fcRC(0);
    if (err == ENOSPC) return fcRC(11002);
    return fcRC(11001);
}
