#include "policyrun/SortFile.h"

#include <cstdio>

#include "policyrun/SharedSettings.h"
#include "policyrun/ShellCommand.h"
#include "runtime/nls.h"

namespace {
// True when the shell reads text as this one word unchanged.
bool plainWord(const char* text) {
    if (*text == '\0') return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
        unsigned char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '-' || c == '_' || c == '/' || c == ',' || c == ':' ||
                     c == '@' || c == '%' || c == '+' || c == '=';
        if (!plain) return false;
    }
    return true;
}

std::string word(const char* text) {
    return plainWord(text) ? std::string(text) : shellQuote(text);
}
}  // namespace

std::string sortCommandText(const char* file, const char* command, const char* extra,
                            const char* directory) {
    std::string text = command;
    text += ' ';
    text += extra;
    if (directory != nullptr && *directory != '\0') {
        text += " -T ";
        text += word(directory);
    }
    // A relative name that begins with "-" would be read as an option: it
    // is given as ./name, the same file.
    std::string f = *file == '-' ? word(("./" + std::string(file)).c_str()) : word(file);
    text += " -o ";
    text += f;
    text += ' ';
    text += f;
    return text;
}

int sort_file(const char* file, const char* command, const char* extra, const char* directory) {
    std::string text = sortCommandText(file, command, extra, directory);
    if (prDebug(DEBUG_DIAGNOSTICS)) fprintf(stderr, "sort_file: %s\n", text.c_str());
    fflush(stdout);
    int rc = shellStatusResult(runShellCommand(text.c_str()));
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 187, "Error on system(%s): rc=%d\n"), text.c_str(), rc);
    return rc;
}
