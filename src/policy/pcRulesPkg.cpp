#include "policy/pcRulesPkg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "policy/pcErrorContext.h"
#include "policy/pcRule.h"
#include "policy/pcSQLError.h"

namespace {

// A growing byte buffer for a policy text.
class TextBuffer {
  public:
    ~TextBuffer() { free(bytes_); }
    char* data() const { return bytes_; }
    int64_t size() const { return size_; }
    // Room for n more bytes; false when there is no memory.
    bool reserve(int64_t n) {
        if (size_ + n <= capacity_) return true;
        const int64_t want = size_ + n;
        char* grown = static_cast<char*>(realloc(bytes_, static_cast<size_t>(want)));
        if (grown == nullptr) return false;
        bytes_ = grown;
        capacity_ = want;
        return true;
    }
    char* end() const { return bytes_ + size_; }
    int64_t room() const { return capacity_ - size_; }
    void grow(int64_t n) { size_ += n; }

  private:
    char* bytes_ = nullptr;
    int64_t size_ = 0;
    int64_t capacity_ = 0;
};

// Reads all of fd; 0 or an errno value.
int readAll(int fd, TextBuffer& buffer, int64_t limit) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (st.st_size > limit) return EFBIG;
        // One byte more, so the end of the file is seen without growing.
        if (!buffer.reserve(st.st_size + 1)) return ENOMEM;
    }
    for (;;) {
        if (buffer.room() == 0) {
            // Doubles, but never past one byte over the limit.
            int64_t more = buffer.size() > 4096 ? buffer.size() : 4096;
            if (more > limit + 1 - buffer.size()) more = limit + 1 - buffer.size();
            if (!buffer.reserve(more)) return ENOMEM;
        }
        ssize_t n = read(fd, buffer.end(), static_cast<size_t>(buffer.room()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        buffer.grow(n);
        if (buffer.size() > limit) return EFBIG;
    }
}

}  // namespace

pcRulesPkg::pcRulesPkg()
    : placementFactory_(&attributes_, pcFilePlacementDesc),
      allFactory_(&attributes_, pcFileAllDesc),
      database_(&placementFactory_, &allFactory_),
      rules_(&database_, &status_, compiler_) {}

pcRulesPkg::~pcRulesPkg() = default;

int32_t pcRulesPkg::readPolicyFile(const char* path) {
    const bool standardInput = strcmp(path, "-") == 0;
    int fd = standardInput ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    {
        TextBuffer buffer;
        if (err == 0) {
            err = readAll(fd, buffer, maxPolicyBytes);
            if (!standardInput) close(fd);
        }
        // The text kept for further packages is the one parsed: the buffer
        // goes before the parse.
        if (err == 0) policyText_.assign(buffer.data(), buffer.data() + buffer.size());
    }
    if (err != 0) {
        // The line is cut to its room, its line feed kept.
        char line[readErrorLineMax + 1];
        snprintf(line, sizeof line - 1, "Error (%d) reading policy text from: %s", err, path);
        strcat(line, "\n");
        errorText_.append(line);
        return err;
    }
    return parsePolicy(policyText_.empty() ? "" : policyText_.data(),
                       static_cast<int32_t>(policyText_.size()), 0);
}

int32_t pcRulesPkg::parsePolicy(const char* text, int32_t length, int32_t lineOffset) {
    if (text == nullptr || length < 0) length = 0;
    if (rules_.parse(text, length) == 0) {
        char line[128];
        snprintf(line, sizeof line, "parsed %d Placement Rules, %d Migrate/Delete/Exclude Rules\n",
                 rules_.placementRuleCount(), rules_.migrateRuleCount());
        infoText_.append(line);
        return 0;
    }

    fcString message;
    formatSQLError(&status_, &message);
    errorText_.append("PCSQLERR: ");
    errorText_.append(message);
    errorText_.append("\n");

    // The place, over the text without its trailing NUL bytes.
    int32_t used = length;
    while (used > 0 && text[used - 1] == '\0') --used;
    pcSQLErrorContext ctx;
    pcBuildErrorContext(text, used, status_.errorOffset(), status_.errorLength(), &ctx);
    char head[96];
    snprintf(head, sizeof head, "PCSQLCTX: at line %d of %d: ", ctx.errorLine - lineOffset,
             ctx.lineCount - lineOffset);
    errorText_.append(head);
    errorText_.append(ctx.window.data(), static_cast<int>(ctx.window.size()));
    errorText_.append("\n");
    return -1;
}

int32_t pcRulesPkg::placementRuleCount() { return rules_.placementRuleCount(); }
const char* pcRulesPkg::placementRuleName(int32_t i) { return rules_.placementRule(i)->name(); }
const char* pcRulesPkg::placementRulePool(int32_t i) { return rules_.placementRule(i)->poolName(); }
int32_t pcRulesPkg::placementRuleReplicate1(int32_t i) {
    return rules_.placementRule(i)->replicate1();
}
int32_t pcRulesPkg::placementRuleReplicate2(int32_t i) {
    return rules_.placementRule(i)->replicate2();
}
int32_t pcRulesPkg::restoreRuleCount() { return rules_.restoreRuleCount(); }
const char* pcRulesPkg::restoreRuleName(int32_t i) { return rules_.restoreRule(i)->name(); }
const char* pcRulesPkg::restoreRulePool(int32_t i) { return rules_.restoreRule(i)->poolName(); }
int32_t pcRulesPkg::restoreRuleReplicate1(int32_t i) { return rules_.restoreRule(i)->replicate1(); }
int32_t pcRulesPkg::restoreRuleReplicate2(int32_t i) { return rules_.restoreRule(i)->replicate2(); }
int32_t pcRulesPkg::restoreRuleLimit(int32_t i) { return rules_.restoreRule(i)->limit(); }

const char* pcRulesPkg::errorText() { return errorText_.isEmpty() ? nullptr : errorText_.text(); }
const char* pcRulesPkg::infoText() { return infoText_.isEmpty() ? nullptr : infoText_.text(); }
void pcRulesPkg::appendErrorText(const char* text) { errorText_.append(text); }

void pcRulesPkg::clearTexts() {
    // Called before every file: most files leave both empty.
    if (!errorText_.isEmpty()) errorText_ = "";
    if (!infoText_.isEmpty()) infoText_ = "";
}
