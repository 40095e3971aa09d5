#include "policyrun/MigPolicyMTDR.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/fcSmallHeap.h"
#include "policy/pcRule.h"
#include "policy/pcTableDesc.h"
#include "policyrun/FormatReplicate.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"
#include "sql/sqlValue.h"

fcDayOfEpochCache1 prDayOfEpochCache;

namespace {
static_assert(pcDirPathMax >= static_cast<int32_t>(kPDRMaxDirPath) &&
                  pcFileNameMax >= static_cast<int32_t>(kPDRMaxName),
              "PATH_NAME holds every path the walk gives");

void copyName(char* out, const char* in) {
    size_t n = strnlen(in, 255);
    memcpy(out, in, n);
    out[n] = '\0';
}

// The full path of a file as the rules see it, in pieces: the starting
// path and "/" when the directory path is empty; the directory path when
// it begins with "/"; else the starting path, "/" and the directory path;
// in the last two cases followed by "/". Then the name.
struct FullPath {
    enum { kStart, kStartSep, kDir, kDirSep, kName, kPieces };
    const char* piece[kPieces];
    size_t length[kPieces];
    size_t total = 0;

    FullPath(const char* start, const char* dir, const char* name) {
        const bool absolute = dir[0] == '/';
        const bool hasDir = dir[0] != '\0';
        piece[kStart] = absolute ? "" : start;
        piece[kStartSep] = absolute ? "" : "/";
        piece[kDir] = dir;
        piece[kDirSep] = hasDir ? "/" : "";
        piece[kName] = name;
        for (int i = 0; i < kPieces; i++) {
            length[i] = strlen(piece[i]);
            total += length[i];
        }
    }
    // Into buf of at least total + 1 bytes.
    void copyTo(char* buf) const {
        for (int i = 0; i < kPieces; i++) {
            memcpy(buf, piece[i], length[i]);
            buf += length[i];
        }
        *buf = '\0';
    }
};

// The storage pool's name by the walker's cache, else the library, else
// the number.
const char* poolNameOf(WalkerContext* ctx, uint32_t id) {
    if (ctx->poolCached && ctx->poolId == id) return ctx->poolName;
    if (tarq_igetstoragepool(ctx->iscan, id, ctx->poolName, sizeof ctx->poolName) != 0)
        snprintf(ctx->poolName, sizeof ctx->poolName, "%u", id);
    ctx->poolName[sizeof ctx->poolName - 1] = '\0';
    ctx->poolId = id;
    ctx->poolCached = true;
    return ctx->poolName;
}

const char* filesetNameOf(WalkerContext* ctx, uint32_t id) {
    if (ctx->filesetCached && ctx->filesetId == id) return ctx->filesetName;
    if (tarq_igetfilesetname(ctx->iscan, id, ctx->filesetName, sizeof ctx->filesetName) != 0)
        snprintf(ctx->filesetName, sizeof ctx->filesetName, "%u", id);
    ctx->filesetName[sizeof ctx->filesetName - 1] = '\0';
    ctx->filesetId = id;
    ctx->filesetCached = true;
    return ctx->filesetName;
}

// Appends text to buf (cut to the room left); returns the new length.
int appendText(char* buf, int size, int len, const char* text) {
    if (len >= size - 1) return len;
    int n = snprintf(buf + len, static_cast<size_t>(size - len), "%s", text);
    if (n < 0) return len;
    return len + n >= size ? size - 1 : len + n;
}

int appendFormat(char* buf, int size, int len, const char* format, const char* a) {
    if (len >= size - 1) return len;
    int n = snprintf(buf + len, static_cast<size_t>(size - len), format, a);
    if (n < 0) return len;
    return len + n >= size ? size - 1 : len + n;
}
}  // namespace

MigPolicyMTDR::MigPolicyMTDR(const fcString& startPath, const char* policyFile,
                             std::time_t evaluationTime, PoolMap* currentPools, bool, bool,
                             unsigned reportFlags, PDRWriter* writer)
    : FindlsMTDR(startPath),
      reportFlags_(reportFlags),
      writer_(writer),
      evaluationTime_(evaluationTime),
      package_(new pcPolicyMig()),
      pools_(currentPools) {
    fcDate::dayOfEpochCache.store(&prDayOfEpochCache);
    loadStatus_ = package_->readPolicyFile(policyFile);
    if (loadStatus_ != 0) {
        fprintf(stderr,
                nlsGetMsg(27, 184, "Error while loading policy rules from file %s: code %d\n"),
                policyFile, loadStatus_);
        if (const char* e = package_->errorText()) fputs(e, stderr);
        // One evaluator without a run: a call of put finds no rule.
        evaluatorCount_ = 1;
        evaluators_.reset(new Evaluator[1]);
        evaluators_[0].hits.reset(new uint32_t[1]());
        return;
    }
    pcRules& rules = package_->rules();
    ruleCount_ = rules.migrateRuleCount();
    stats_.reset(new RuleStats[ruleCount_ > 0 ? ruleCount_ : 1]);
    if ((reportFlags_ & REPORT_SUMMARY) != 0) {
        char when[64] = "";
        struct tm tmv;
        if (gmtime_r(&evaluationTime_, &tmv) != nullptr)
            strftime(when, sizeof when, "%Y-%m-%d@%H:%M:%S", &tmv);
        printf(nlsGetMsg(27, 115,
                         "Loaded policy rules from %s.\nEvaluating MIGRATE/DELETE/EXCLUDE rules "
                         "with CURRENT_TIMESTAMP = %s UTC\n"),
               policyFile, when);
        if (const char* info = package_->infoText()) fputs(info, stdout);
    }
    // Pools the statistics do not know only warn; looking them up adds
    // nothing to the map.
    for (int i = 0; i < ruleCount_; i++) {
        pcMigrateRule* rule = rules.migrateRule(i);
        const char* names[2] = {rule->fromPool(), rule->poolName()};
        const char* labels[2] = {"FROM POOL", "TO POOL"};
        for (int k = 0; k < 2; k++) {
            if (names[k][0] == '\0' || pools_->find(fcString(names[k])) != pools_->end()) continue;
            fprintf(stderr,
                    nlsGetMsg(27, 189,
                              "Attention: In RULE '%1$s' (%2$d), the pool named by \"%4$s "
                              "'%3$s'\" is not defined in the file system.\n"),
                    rule->name(), i, names[k], labels[k]);
        }
    }
    drawsUnseeded_ = package_->drawsUnseededRandom();
    // One compiled policy for every evaluator; put works before a walk or
    // a scan tells how many threads evaluate, as on one.
    package_->shareStatements();
    prepareEvaluators(1);
}

void MigPolicyMTDR::prepareEvaluators(int threads) {
    // Without a loaded policy the one evaluator made at the load serves.
    if (loadStatus_ != 0) return;
    const int count = threads > 1 ? threads : 1;
    // The states of an earlier walk or scan serve a smaller one as they are.
    if (count <= evaluatorCount_) return;
    // Each evaluator evaluates in a run (and frame) of its own; only a rule
    // that cannot run in frames is taken under its lock, when there are
    // several.
    const pcRuleBindings* bindings = package_->bindings();
    if (count > 1 && evaluatorCount_ <= 1) {
        if (bindings->framedRules() < ruleCount_) locks_.reset(new RuleLocks(ruleCount_));
        if (bindings->rulesPastSlotLimit() > 0)
            fprintf(stderr,
                    nlsGetMsg(27, 288,
                              "Attention: %1$d of %2$d MIGRATE/DELETE/EXCLUDE rules did not fit in "
                              "the walkers' evaluation frames (at most %3$d values); these rules "
                              "are evaluated by one walker at a time.\n"),
                    bindings->rulesPastSlotLimit(), ruleCount_,
                    static_cast<int>(sqlFrameLayout::kSlotLimit));
    }
    std::unique_ptr<Evaluator[]> made(new Evaluator[static_cast<size_t>(count)]);
    const size_t rules = static_cast<size_t>(ruleCount_ > 0 ? ruleCount_ : 1);
    for (int i = 0; i < count; i++) {
        Evaluator& w = made[i];
        w.ruleCount = ruleCount_;
        if (i < evaluatorCount_) {
            // What an earlier state counted stays; its run goes (made again
            // at its next file, under the rule locks made now).
            Evaluator& old = evaluators_[i];
            w.hits = std::move(old.hits);
            w.failedFiles = old.failedFiles;
            w.failureSlot = std::move(old.failureSlot);
            w.failures = std::move(old.failures);
            continue;
        }
        w.failureSlot.reset(new int32_t[rules]);
        std::fill_n(w.failureSlot.get(), rules, -1);
    }
    evaluators_ = std::move(made);
    evaluatorCount_ = count;
}

void MigPolicyMTDR::startEvaluator(Evaluator& w) {
    // Made by the evaluator's thread, what it writes for every file lies in
    // memory of that thread's, away from what the other evaluators read.
    const size_t rules = static_cast<size_t>(ruleCount_ > 0 ? ruleCount_ : 1);
    if (w.hits == nullptr) w.hits.reset(new uint32_t[rules]());
    w.run.reset(new pcMigrateRun(*package_, locks_.get()));
    w.run->setFailureSink(&w);
}

MigPolicyMTDR::~MigPolicyMTDR() = default;

int MigPolicyMTDR::runsMade() const {
    int runs = 0;
    for (int i = 0; i < evaluatorCount_; i++) runs += evaluators_[i].run != nullptr;
    return runs;
}

int MigPolicyMTDR::init() { return loadStatus_ >= 0 && loadStatus_ <= 126 ? loadStatus_ : 22; }

int MigPolicyMTDR::finish() {
    for (int i = 0; i < evaluatorCount_ && stats_ != nullptr; i++) {
        if (evaluators_[i].hits == nullptr) continue;  // it never evaluated
        for (int r = 0; r < ruleCount_; r++) {
            stats_[r].hits += evaluators_[i].hits[r];
            evaluators_[i].hits[r] = 0;
        }
    }
    return writer_->close();
}

void MigPolicyMTDR::Evaluator::failed(int32_t rule, const char* message) {
    if (rule < 0 || rule >= ruleCount) return;
    // The text as the decision line would show it at most.
    constexpr size_t kTextMax = 1023;
    const char* text = message != nullptr ? message : "";
    const size_t length = strnlen(text, kTextMax);
    int32_t& slot = failureSlot[rule];
    if (slot < 0) {
        // Once per failing rule: the text keeps its room for later files.
        slot = static_cast<int32_t>(failures.size());
        failures.emplace_back();
        failures.back().path.reserve(pcPathNameMax);
        failures.back().text.reserve(kTextMax);
    } else {
        Failure& kept = failures[static_cast<size_t>(slot)];
        if (inode > kept.inode || (inode == kept.inode && strcmp(path, kept.path.c_str()) >= 0)) {
            kept.files++;
            return;
        }
    }
    Failure& f = failures[static_cast<size_t>(slot)];
    f.files++;
    f.inode = inode;
    f.path.assign(path);
    f.text.assign(text, length);
}

void MigPolicyMTDR::reportFailures() {
    uint64_t failed = 0;
    for (int i = 0; i < evaluatorCount_; i++) {
        failed += evaluators_[i].failedFiles;
        evaluators_[i].failedFiles = 0;
    }
    if (failed != 0) countSkipped(failed);
    for (int r = 0; r < ruleCount_; r++) {
        uint64_t files = 0;
        const Failure* first = nullptr;
        for (int i = 0; i < evaluatorCount_; i++) {
            const int32_t slot = evaluators_[i].failureSlot[r];
            if (slot < 0) continue;
            const Failure& f = evaluators_[i].failures[static_cast<size_t>(slot)];
            files += f.files;
            if (first == nullptr || f.before(first->inode, first->path)) first = &f;
        }
        if (first == nullptr) continue;
        fprintf(stderr,
                nlsGetMsg(27, 280,
                          "Error: RULE '%1$s' (%2$d) could not be evaluated for %3$llu files; the "
                          "first failure: %4$s\n"),
                package_->rules().migrateRule(r)->name(), r, static_cast<unsigned long long>(files),
                first->text.c_str());
    }
    for (int i = 0; i < evaluatorCount_; i++) {
        Evaluator& w = evaluators_[i];
        for (int r = 0; r < ruleCount_; r++) w.failureSlot[r] = -1;
        w.failures.clear();
    }
}

// Locks only when shared: beyond what the lock analysis follows.
NO_THREAD_SAFETY_ANALYSIS int MigPolicyMTDR::occupancyOf(Evaluator& w, const char* pool) {
    if (w.havePool && strcmp(pool, w.lastPool) == 0) return w.lastOccupancy;
    copyName(w.lastPool, pool);
    w.havePool = true;
    // An unknown pool is entered with zero totals, as the decision scan
    // expects every pool of a record in the map.
    const bool shared = prShared.threadCount > 1;
    if (shared) mutex_.lock();
    const PoolStats& stats = (*pools_)[fcString(w.lastPool)];
    double q = std::trunc(poolOccupancy(stats));
    if (shared) mutex_.unlock();
    if (!std::isfinite(q) || q < static_cast<double>(INT_MIN) || q > static_cast<double>(INT_MAX))
        w.lastOccupancy = INT_MIN;
    else
        w.lastOccupancy = static_cast<int>(q);
    return w.lastOccupancy;
}

// Locks only when shared: beyond what the lock analysis follows.
NO_THREAD_SAFETY_ANALYSIS int MigPolicyMTDR::put(uint32_t inode, uint32_t generation, uint16_t type, const char* name,
                       uint32_t dirInode, uint32_t dirGeneration, const char* dirPath,
                       WalkerContext* ctx) {
    countEntry(type);
    if (type != TARQ_DE_REG) return 0;
    const tarq_iattr_t* attr = nullptr;
    int rc = fetchInode(this, inode, generation, name, dirPath, ctx, &attr);
    if (rc != 0) return rc;

    const char* dir = dirPath != nullptr ? dirPath : "";
    const FullPath fullPath(path(), dir, name);
    const char* pool = poolNameOf(ctx, attr->ia_poolid);
    const char* fileset = filesetNameOf(ctx, attr->ia_filesetid);
    // A file whose text its column would cut, or whose time a TIMESTAMP
    // cannot hold, is never evaluated: the rules would see another file (a
    // LIKE on the end of a cut path misses; a time column would keep the
    // time of the file evaluated before).
    const int32_t misfit = pcFileTextMisfit(fullPath.length[FullPath::kName], fullPath.total,
                                            strlen(pool), strlen(fileset));
    const int32_t farTime = misfit >= 0 ? -1
                                        : pcFileTimeMisfit(static_cast<int64_t>(attr->ia_mtime),
                                                           static_cast<int64_t>(attr->ia_atime));
    if (misfit >= 0 || farTime >= 0) {
        std::string whole(fullPath.total, '\0');
        fullPath.copyTo(whole.data());
        if (misfit >= 0)
            printError(ctx,
                       nlsGetMsg(27, 270,
                                 "Error: file %1$s not evaluated: its %2$s is longer than %3$d "
                                 "bytes\n"),
                       whole.c_str(), pcFileColumns[misfit].name, pcFileColumns[misfit].length);
        else
            printError(ctx,
                       nlsGetMsg(27, 271,
                                 "Error: file %1$s not evaluated: its %2$s is outside the years 1 "
                                 "to 9999\n"),
                       whole.c_str(), pcFileColumns[farTime].name);
        ctx->errors++;
        countSkipped();
        return 0;
    }
    char full[pcPathNameMax + 1];
    fullPath.copyTo(full);
    const int64_t kb = kbAllocated(attr);

    double weight = INFINITY;
    int32_t ruleIndex = -1;
    bool hasWeight = false;
    const bool wantLine = (reportFlags_ & REPORT_DECISIONS) != 0;
    char line[1024];
    line[0] = '\0';

    // Every thread evaluates in its own evaluator; a number beyond the
    // evaluators shares one under its lock.
    Evaluator& w = evaluators_[ctx->number >= 0 ? ctx->number % evaluatorCount_ : 0];
    pcPolicyMig* package = package_.get();
    const bool shared = prShared.threadCount > 1;
    if (shared) w.lock.lock();
    int occupancy = occupancyOf(w, pool);
    w.inode = inode;
    w.path = full;
    int32_t result = 0;
    const char* errorText = nullptr;
    // Without a loaded policy there is no run, and no rule applies.
    if (w.run == nullptr && loadStatus_ == 0) startEvaluator(w);
    if (w.run != nullptr) {
        w.run->clearTexts();
        result = w.run->evaluate(&ruleIndex, evaluationTime_, name, full, fileset, pool, 0,
                                 static_cast<std::time_t>(attr->ia_mtime),
                                 static_cast<std::time_t>(attr->ia_atime),
                                 static_cast<int64_t>(attr->ia_size), kb, attr->ia_uid,
                                 attr->ia_gid, &hasWeight, &weight, occupancy);
        if (result != 0) errorText = w.run->errorText();
    }
    // Both zeros are one weight (they share a key): 0 in every mode.
    if (weight == 0) weight = 0.0;
    if (ruleIndex >= 0 && w.hits != nullptr) w.hits[ruleIndex]++;
    if (result != 0) w.failedFiles++;
    // The error text belongs to the package or run, which the next file of
    // the evaluator clears: the line takes its copy here.
    if (result != 0 && wantLine)
        snprintf(line, sizeof line, "%s", errorText != nullptr ? errorText : "");
    if (shared) w.lock.unlock();
    if (result != 0) ctx->errors++;

    const uint16_t flags = attr->ia_flags;
    const bool ill = (flags & (TARQ_IAFLAG_ILLPLACED | TARQ_IAFLAG_ILLREPLICATED)) != 0;
    int32_t dataCode = ill ? -3 : (flags & TARQ_IAFLAG_DATAREPLICATED) != 0 ? -2 : -1;
    int32_t metaCode = ill ? -3 : (flags & TARQ_IAFLAG_METAREPLICATED) != 0 ? -2 : -1;

    pcMigrateRule* rule = nullptr;
    int32_t ruleType = 0;
    const char* toPool = "";
    int32_t thresholdLow = -1;
    if (result == 0 && ruleIndex >= 0) {
        rule = package->rules().migrateRule(ruleIndex);
        ruleType = rule->ruleType();
        if (ruleType == pcRuleTypeMigrate) {
            toPool = rule->poolName();
            thresholdLow = rule->thresholdLow();
            int32_t r1 = rule->replicate1();
            int32_t r2 = rule->replicate2();
            if ((r1 == 1 && dataCode != -1) || (r1 == 2 && dataCode != -2))
                dataCode = r1 + (dataCode == -3 ? 4 : 0);
            if ((r2 == 1 && metaCode != -1) || (r2 == 2 && metaCode != -2))
                metaCode = r2 + (metaCode == -3 ? 4 : 0);
        } else if (ruleType == pcRuleTypeDelete) {
            thresholdLow = rule->thresholdLow();
        }
    }
    if (!hasWeight && thresholdLow != -1) weight = static_cast<double>(kb);

    if (wantLine) {
        if (result != 0) {
            // The copy taken under the lock.
        } else if (rule == nullptr) {
            if ((reportFlags_ & REPORT_NO_RULE) != 0)
                snprintf(line, sizeof line, "NO RULE APPLIES");
        } else if (ruleType == pcRuleTypeMigrate || ruleType == pcRuleTypeDelete) {
            int n = ruleText(line, sizeof line, ruleIndex, false);
            if (n < static_cast<int>(sizeof line) - 1)
                snprintf(line + n, sizeof line - static_cast<size_t>(n), " WEIGHT(%f)", weight);
        } else if (ruleType == pcRuleTypeExclude) {
            if ((reportFlags_ & REPORT_EXCLUDES) != 0)
                ruleText(line, sizeof line, ruleIndex, false);
        } else {
            ruleText(line, sizeof line, ruleIndex, false);
        }
        if (strlen(line) > 2) {
            char attrs[512];
            attrs[0] = '\0';
            if ((reportFlags_ & REPORT_ATTRIBUTES) != 0) {
                char text[510];
                formatAttributes(text, sizeof text, ctx, attr);
                snprintf(attrs, sizeof attrs, "[%s]", text);
            }
            char* piece = outPiece(ctx);
            if (piece != nullptr) {
                int n = snprintf(piece, kOutPieceMax, "%s\t%s %s\n", full, attrs, line);
                if (n >= 0 && static_cast<size_t>(n) < kOutPieceMax)
                    outCommit(ctx, static_cast<size_t>(n));
                else
                    outRelease(ctx);
            } else {
                printf("%s\t%s %s\n", full, attrs, line);
            }
        }
    }

    if (ruleType == pcRuleTypeMigrate || ruleType == pcRuleTypeDelete) {
        PDR r;
        r.inode = inode;
        r.generation = generation;
        r.dirInode = dirInode;
        r.dirGeneration = dirGeneration;
        r.dirPath = dir;
        r.name = name;
        r.action = ruleType == pcRuleTypeMigrate ? PDR_MIGRATE : PDR_DELETE;
        r.kb = static_cast<uint64_t>(kb);
        r.ruleIndex = ruleIndex;
        r.weight = weight;
        r.fromPool = pool;
        r.toPool = toPool;
        r.dataCode = dataCode;
        r.metaCode = metaCode;
        passDecision(r, ctx);
    }
    return 0;
}

int MigPolicyMTDR::writeDecision(const PDR& r, WalkerContext* ctx) {
    int wrc = writer_->write(r);
    if (wrc == PDR_SKIPPED) {
        ctx->errors++;
        countSkipped();
    } else if (wrc != 0) {
        const FullPath fullPath(path(), r.dirPath != nullptr ? r.dirPath : "", r.name);
        std::string full(fullPath.total, '\0');
        fullPath.copyTo(full.data());
        fprintf(stderr, nlsGetMsg(27, 185, "Error %d from PD writer for inode=%d pathname=%s\n"),
                wrc, static_cast<int>(r.inode), full.c_str());
    }
    return wrc;
}

int MigPolicyMTDR::ruleText(char* buf, int size, int ruleIndex, bool longForm) {
    if (size < 2) return 0;
    buf[0] = '\0';
    if (ruleIndex < 0 || ruleIndex >= ruleCount_) return 0;
    pcMigrateRule* rule = package_->rules().migrateRule(ruleIndex);
    int len = appendFormat(buf, size, 0, "RULE '%s'", rule->name());
    if (longForm && rule->whenStatement() != nullptr) len = appendText(buf, size, len, " WHEN(.)");
    char pair[64];
    // The action word, then FROM POOL, and in the long form the THRESHOLD and
    // WEIGHT clauses of a rule that has them.
    auto actionFrom = [&](const char* action, bool thresholdAndWeight) {
        len = appendText(buf, size, len, action);
        if (rule->fromPool()[0] != '\0')
            len = appendFormat(buf, size, len, " FROM POOL '%s'", rule->fromPool());
        if (longForm && thresholdAndWeight) {
            formatReplicate(pair, sizeof pair, " THRESHOLD", rule->thresholdHigh(),
                            rule->thresholdLow(), -1);
            len = appendText(buf, size, len, pair);
            if (rule->weightStatement() != nullptr) len = appendText(buf, size, len, " WEIGHT(.)");
        }
    };
    switch (rule->ruleType()) {
        case pcRuleTypeMigrate:
            actionFrom(" MIGRATE", true);
            len = appendFormat(buf, size, len, " TO POOL '%s'", rule->poolName());
            if (longForm) {
                formatReplicate(pair, sizeof pair, " LIMIT", rule->limit(), -1, -1);
                len = appendText(buf, size, len, pair);
            }
            formatReplicate(pair, sizeof pair, " REPLICATE", rule->replicate1(), rule->replicate2(),
                            -1);
            len = appendText(buf, size, len, pair);
            break;
        case pcRuleTypeDelete:
            actionFrom(" DELETE", true);
            break;
        case pcRuleTypeExclude:
            actionFrom(" EXCLUDE", false);
            break;
        default:
            len = appendText(buf, size, len, " UNKNOWN_RULE_TYPE");
            break;
    }
    if (longForm) {
        if (rule->filesets() != nullptr) len = appendText(buf, size, len, " FOR FILESET(.)");
        if (rule->whereStatement() != nullptr) len = appendText(buf, size, len, " WHERE(.)");
    }
    return len;
}

void MigPolicyMTDR::printSummary(FILE* stream, const PoolMap& pools) {
    if (stats_ == nullptr) return;
    fputs(nlsGetMsg(27, 122,
                    "Summary of Rule Applicability and File Choices:\n "
                    "Rule#\tHit_Cnt\tChosen\tKB_Chosen\tKB_Ill\tRule\n"),
          stream);
    long long migKB = 0, delKB = 0, illKB = 0;
    unsigned migChosen = 0, migHits = 0, delChosen = 0, delHits = 0;
    char text[1024];
    for (int i = 0; i < ruleCount_; i++) {
        const RuleStats& s = stats_[i];
        ruleText(text, sizeof text, i, true);
        fprintf(stream, "  %d\t%u\t%u\t%llu\t%llu\t%s\n", i, s.hits, s.chosen,
                static_cast<unsigned long long>(s.kbChosen),
                static_cast<unsigned long long>(s.kbIllPlaced), text);
        int32_t t = package_->rules().migrateRule(i)->ruleType();
        if (t == pcRuleTypeMigrate) {
            migHits += s.hits;
            migChosen += s.chosen;
            migKB += static_cast<long long>(s.kbChosen);
        } else if (t == pcRuleTypeDelete) {
            delHits += s.hits;
            delChosen += s.chosen;
            delKB += static_cast<long long>(s.kbChosen);
        }
        illKB += static_cast<long long>(s.kbIllPlaced);
    }
    printf(nlsGetMsg(27, 121,
                     "TARQ Policy Decisions and File Choice Totals:\n Chose to migrate %lldKB: %d "
                     "of %d candidates;\n Chose to delete %lldKB: %d of %d candidates;\n %lldKB of "
                     "chosen data is illplaced or illreplicated;\nPredicted Data Pool Utilization "
                     "in KB and %%:\n"),
           migKB, static_cast<int>(migChosen), static_cast<int>(migHits), delKB,
           static_cast<int>(delChosen), static_cast<int>(delHits), illKB);
    printPoolUtilization(pools, stdout);
    if (illKB != 0)
        fputs(nlsGetMsg(27, 120,
                        "Because some data is illplaced or illreplicated, predicted pool "
                        "utilization may be negative and/or misleading!\n"),
              stdout);
}
