// Message types 1 to 7: printing a message, asking a yes/no question or for
// a line, and answering look-ups of locale words, catalogue texts and
// system error texts.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdclient/commandClient.h"
#include "cmdclient/commandClientIO.h"
#include "cmdclient/daemonMessageFormat.h"
#include "runtime/errnomap.h"
#include "runtime/inheritedState.h"
#include "runtime/nls.h"

namespace {

constexpr int kReplyTextMax = 127;   // look-up answers, with their NUL
constexpr int kAnswerLineMax = 128;  // line buffer of the yes/no question

// Reads an answer line into buf (at most size - 1 bytes; the answer is the
// text up to its first NUL). False at end of input or on an error, with
// *status the reply status for it.
bool readLine(char* buf, int size, int* status, AnswerLine* found = nullptr) {
    AnswerLine got = readAnswerLine(stdin, buf, size);
    if (found != nullptr) *found = got;
    if (got != AnswerLine::kNone) return true;
    int code = getErrno();
    *status = code != 0 ? code : -1;
    return false;
}

bool isPrefixOf(const std::string& token, const char* word) {
    return token.size() <= strlen(word) && strncmp(token.c_str(), word, token.size()) == 0;
}

// False when the text could not be written, with errno telling why.
bool show(const std::string& text, FILE* stream) {
    errno = 0;
    return fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// The first write error, or EIO when the stream gave no error number.
void noteWriteError(int* first) {
    if (*first == 0) *first = errno != 0 ? errno : EIO;
}

}  // namespace

int CommandClient::standardOutputError() {
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) noteWriteError(&stdoutError);
    return stdoutError;
}

int CommandClient::displayMessage(int type) {
    DaemonMessageText msg;
    int code = readDaemonMessageText(dataSocket, msg, true);
    if (code != 0) return code;

    // The text: a locale word, a system error text, or a catalogue message
    // (its default text when the catalogue lacks it).
    std::string chosen;
    if (type == CMDMSG_GET_LANGINFO) {
        const char* word = nlsLangInfo(QuenToLinuxNlsVal(msg.block.number));
        chosen = word != nullptr ? word : "";
    } else if (type == CMDMSG_GET_STRERROR) {
        chosen = strerror(msg.block.number);
    } else {
        chosen = nlsGetMsg(msg.block.set, msg.block.number, msg.text.data());
    }

    if (type == CMDMSG_GET_LANGINFO || type == CMDMSG_GET_CATMSG || type == CMDMSG_GET_STRERROR) {
        if (static_cast<int>(chosen.size()) + 1 <= kReplyTextMax) {
            return sendClientReply(dataSocket, type, 0, chosen.c_str(),
                                   static_cast<int>(chosen.size()) + 1);
        }
        return sendClientReply(dataSocket, type, CC_NO_MEMORY, nullptr, 0);
    }

    std::string shown = formatDaemonMessage(chosen.c_str(), msg.text.data(), msg.args);
    FILE* stream = (type == CMDMSG_PRINT || type == CMDMSG_ASK_STRING) ? stdout : stderr;
    // A text lost on standard output does not end the conversation; the
    // front end reports it once the daemon is done.
    if (!show(shown, stream) && stream == stdout) noteWriteError(&stdoutError);

    if (type == CMDMSG_ASK_STRING) {
        errno = 0;
        if (fflush(stdout) != 0) noteWriteError(&stdoutError);
        int limit = msg.block.maxReply < kAnswerLineMax ? msg.block.maxReply : kAnswerLineMax;
        if (limit < 1) limit = 1;
        std::string line(static_cast<size_t>(limit), '\0');
        int status = 0;
        if (!readLine(line.data(), limit, &status)) {
            return sendClientReply(dataSocket, type, status, nullptr, 0);
        }
        size_t n = strlen(line.c_str());
        return sendClientReply(dataSocket, type, 0, line.c_str(), static_cast<int>(n) + 1);
    }

    if (type == CMDMSG_ASK_YESNO) {
        const std::string yesWord = nlsLangInfo(LINUX_YESSTR);
        const std::string noWord = nlsLangInfo(LINUX_NOSTR);
        const char* noallWord = nlsGetMsg(1, 176, "noall");
        for (;;) {
            fflush(stderr);
            char line[kAnswerLineMax];
            int status = 0;
            AnswerLine found;
            if (!readLine(line, sizeof line, &status, &found)) {
                return sendClientReply(dataSocket, type, status, nullptr, 0);
            }
            char* save = nullptr;
            const char* first = strtok_r(line, " \t\n\r\v", &save);
            // An input without newlines (/dev/zero) would ask for ever.
            if (first == nullptr && found == AnswerLine::kUnended) {
                return sendClientReply(dataSocket, type, TARQErrno(EINVAL), nullptr, 0);
            }
            if (first == nullptr) {
                show(shown, stderr);
                continue;
            }
            std::string token = first;
            bool yes = isPrefixOf(token, yesWord.c_str());
            bool no = isPrefixOf(token, noWord.c_str());
            if (!yes && !no) {
                yes = isPrefixOf(token, "yes");
                no = token == "n" || token == "no";
            }
            int answer = -1;
            if (yes && !no) {
                answer = 1;
            } else if (no && !yes) {
                answer = 0;
            } else if (isPrefixOf(token, noallWord)) {
                answer = 2;
            }
            if (answer >= 0) {
                // The answer travels in the length word; no text follows.
                return sendClientReply(dataSocket, type, 0, nullptr, answer, false);
            }
            fprintf(
                stderr,
                nlsGetMsg(1, 302,
                          "Incorrect response.  Valid responses are \"%s\", \"%s\", or \"%s\"\n"),
                noWord.c_str(), yesWord.c_str(), noallWord);
            show(shown, stderr);
        }
    }
    return 0;
}
