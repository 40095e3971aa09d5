#include "policyrun/PolicyRun.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "policy/pcRule.h"
#include "policyrun/DecisionScan.h"
#include "policyrun/DirWalk.h"
#include "policyrun/Executors.h"
#include "policyrun/Fatal.h"
#include "policyrun/FileActions.h"
#include "policyrun/HelperLaunch.h"
#include "policyrun/Interrupt.h"
#include "policyrun/Laundry.h"
#include "policyrun/MTDR.h"
#include "policyrun/MigPolicyMTDR.h"
#include "policyrun/OutOfMemory.h"
#include "policyrun/PDRWriter.h"
#include "policyrun/PDRWriterXHelper.h"
#include "policyrun/PrintText.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/SimpFileListMTDR.h"
#include "policyrun/SimpFileListReader.h"
#include "policyrun/SortFile.h"
#include "policyrun/Timing.h"
#include "policyrun/XService.h"
#include "policyrun/pcStashMap.h"
#include "runtime/nls.h"

PolicyRun::PolicyRun(const RunSettings& settings)
    : s_(settings), fsPath_(settings.fsPath.c_str()) {}

PolicyRun::~PolicyRun() {
    // The work objects go at the end of the run, each taking itself off the
    // clean-up registry; a work file's object removes its file as the exit
    // wash would (kept with -d 0x20). Readers before what they read, the
    // visitor before the writer it writes to. The
    // service is not freed: its listener and serving threads may use it
    // until the process ends.
    delete nameReader_;
    delete collector_;
    delete stash_;
    delete mainVisitor_;
    // The decision lists' writers and readers after the visitor.
    delete weightedWriter_;
    delete chosenWriter_;
    delete weightedReader_;
    delete chosenReader_;
}

bool PolicyRun::onePass() const { return prDebug(DEBUG_ONE_PASS); }

bool PolicyRun::listing() const { return prDebug(DEBUG_WALK_LISTING | DEBUG_ATTR_LISTING); }

bool PolicyRun::inMemory() const { return prDebug(DEBUG_IN_MEMORY); }

void PolicyRun::timingLine(const char* label) {
    if (prDebug(DEBUG_TIMING)) timeTrace(label, phaseSample);
}

void PolicyRun::phaseBegins(const char* pauseLabel, const char* timingLabel) {
    if (pauseLabel != nullptr && prDebug(DEBUG_PAUSE)) phasePause(pauseLabel);
    timingLine(timingLabel);
}

void PolicyRun::keepResult(int code) {
    if (code != 0) result_ = code;
}

int PolicyRun::run() {
    int rc = runPhases();
    // A master that ends without executing (a listing mode, -I test, a
    // failed load) still ends its service: connected helpers get the end of
    // the list, and no helper outlives the run.
    if (service_ != nullptr && !serviceDone_) endServiceUnused(service_);
    return rc;
}

int PolicyRun::runPhases() {
    int rc = readCurrentPools();
    if (rc != 0) return rc;
    if (s_.role == RunRole::Master) {
        rc = startService();
        if (rc != 0) return rc;
    }
    reportCurrentPools();
    rc = createMainVisitor();
    if (rc != 0) return rc;

    if (onePass()) {
        onePassWalk();
    } else {
        rc = twoPassWalk();
        if (rc != 0) return rc;
        rc = inodeSort();
        if (rc != 0) return rc;
        inodeScan();
    }
    if (mainVisitor_ != nullptr) mainVisitor_->finish();
    // The listing modes end after the scan: they write no weighted list.
    if (!listing()) {
        rc = weightedListSort();
        if (rc != 0) return rc;
        decisionScan();
        if (s_.execute) execute();
    }
    finish();
    return result_;
}

int PolicyRun::readCurrentPools() {
    int rc = getPoolStats(currentPools_, fsPath_.text());
    if (rc == ENOMEM) outOfMemory();
    if (rc != 0) {
        printText(stderr, nlsGetMsg(27, 147,
                                    "Storage pools have not been enabled for this file system.\n"));
        return rc;
    }
    return 0;
}

int PolicyRun::startService() {
    service_ = new XService(s_.port, s_.restripe, fsPath_, s_.nodeList);
    registerCleanable(service_);
    int rc = startListener(service_);
    if (rc != 0) return rc;
    startHelpers(s_.dshCmd, s_.nodeList, s_.programCmd,
                 s_.haveHost ? s_.masterHost.c_str() : nullptr, service_);
    return 0;
}

void PolicyRun::reportCurrentPools() {
    if (!prReport(REPORT_SUMMARY)) return;
    printText(stdout, nlsGetMsg(27, 119, "TARQ Current Data Pool Utilization in KB and %%\n"));
    printPoolUtilization(currentPools_, stdout);
    checkStdout(false);
}

int PolicyRun::createMainVisitor() {
    // The attribute or name listing visitor with -d 0x80 or 0x40; the
    // evaluating modes get the weighted-list writer and the
    // policy-evaluating visitor over it. A non-zero result of its init ends
    // the run.
    if (prDebug(DEBUG_ATTR_LISTING)) {
        mainVisitor_ = new FindlsMTDR(fsPath_);
    } else if (prDebug(DEBUG_WALK_LISTING)) {
        mainVisitor_ = new SimpleMTDR(fsPath_);
    } else {
        if (inMemory()) {
            // A one-pass run has no name reader to give a record's
            // directory later: the record keeps its path.
            weightedWriter_ = new PDRWriterVM(&weightedList_, onePass());
            registerCleanable(weightedWriter_);
        } else {
            // An interrupt waits until the list is registered for removal.
            InterruptHold hold;
            weightedWriter_ =
                new PDRFileListWriter(fcString(s_.weightedListPath.c_str()), s_.recordTerminator,
                                      false, onePass() && prShared.threadCount > 1);
            registerCleanable(weightedWriter_);
        }
        policyVisitor_ =
            new MigPolicyMTDR(fsPath_, s_.policyFile.c_str(), s_.evalTime, &currentPools_,
                              s_.execute, s_.restripe, prShared.reportFlags, weightedWriter_);
        mainVisitor_ = policyVisitor_;
    }
    registerCleanable(mainVisitor_);
    checkStdout(false);
    return mainVisitor_->init();
}

void PolicyRun::onePassWalk() {
    setRunPhase(RunPhase::Walk);
    phaseBegins(nullptr, "dirInodeWalk(onepass) begins");
    // The walk over the main visitor evaluates (or lists) every entry as it
    // meets it; its result is kept.
    keepResult(dirInodeWalk(mainVisitor_));
    if (policyVisitor_ != nullptr) policyVisitor_->reportFailures();
    timingLine("dirInodeWalk(onepass) done");
    if (prReport(REPORT_SUMMARY)) mainVisitor_->report(stdout, "Directories", false);
    checkStdout(false);
}

int PolicyRun::twoPassWalk() {
    // The name collector: the name stash in memory, else the inode-list
    // writer; several walkers share it when the thread count is above 1.
    bool shared = prShared.threadCount > 1;
    if (inMemory()) {
        stash_ = new pcStashWriterMap(shared);
        registerCleanable(stash_);
        collector_ = new StowNamesMTDR(fsPath_, stash_);
        registerCleanable(collector_);
    } else {
        // An interrupt waits until the list is registered for removal.
        InterruptHold hold;
        collector_ = new SimpFileListMTDR(fsPath_, fcString(s_.inodeListPath.c_str()),
                                          s_.recordTerminator, shared);
        registerCleanable(collector_);
    }
    int rc = collector_->init();
    if (rc != 0) return rc;
    setRunPhase(RunPhase::Walk);
    phaseBegins("Initialization done, dirInodeWalk", "dirInodeWalk begins");
    rc = dirInodeWalk(collector_);
    int finished = collector_->finish();
    timingLine("dirInodeWalk done");
    if (prReport(REPORT_SUMMARY)) collector_->report(stdout, "Directories", false);
    checkStdout(false);
    if (rc == 0) rc = finished;
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 165, "Error during directory scan (%d)\n"), rc);
        return rc;
    }
    return 0;
}

int PolicyRun::inodeSort() {
    setRunPhase(RunPhase::InodeSort);
    phaseBegins("inode sort", "inode sort begins");
    if (collector_ == nullptr) return 0;
    // The inode list is sorted in place (the name stash in memory).
    if (stash_ != nullptr) return stash_->sort();
    int rc = sort_file(s_.inodeListPath.c_str(), s_.sortCmd.c_str(), "", s_.workDir.c_str());
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 188, "Error code %d from sort_file(%s,%s,%s,%s)\n"), rc,
                s_.inodeListPath.c_str(), s_.sortCmd.c_str(), "", s_.workDir.c_str());
        return rc;
    }
    return 0;
}

void PolicyRun::inodeScan() {
    setRunPhase(RunPhase::InodeScan);
    // The run's name reader over the sorted list; it stays for the
    // executors and the display writer, which build full paths through it.
    if (collector_ != nullptr) {
        if (stash_ != nullptr)
            nameReader_ = new pcStashReaderMap(stash_);
        else
            nameReader_ =
                new SimpFileListReader(fcString(s_.inodeListPath.c_str()), s_.recordTerminator);
        registerCleanable(nameReader_);
    }
    phaseBegins("inodeScan", "inodeScan begins");
    if (collector_ != nullptr) keepResult(::inodeScan(fsPath_.text(), nameReader_, mainVisitor_));
    if (policyVisitor_ != nullptr) policyVisitor_->reportFailures();
    timingLine("inodeScan done");
    if (collector_ == nullptr) return;
    if (prReport(REPORT_SUMMARY)) mainVisitor_->report(stdout, "Inodes", true);
    checkStdout(false);
    // The file entries go; the directories stay for the path lookups.
    if (stash_ != nullptr) stash_->clearEntries();
    // The collector goes with its work file (kept with -d 0x20).
    delete collector_;
    collector_ = nullptr;
}

int PolicyRun::weightedListSort() {
    setRunPhase(RunPhase::WeightedSort);
    phaseBegins("pdrList sort", "pdrList sort begins");
    // The weighted list is sorted by descending weight, equal weights by
    // ascending inode.
    if (inMemory()) {
        weightedList_.sortByWeight();
        return 0;
    }
    int rc = sort_file(s_.weightedListPath.c_str(), s_.sortCmd.c_str(), "", s_.workDir.c_str());
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 188, "Error code %d from sort_file(%s,%s,%s,%s)\n"), rc,
                s_.weightedListPath.c_str(), s_.sortCmd.c_str(), "", s_.workDir.c_str());
        keepResult(rc);
        return rc;
    }
    return 0;
}

void PolicyRun::decisionScan() {
    setRunPhase(RunPhase::DecisionScan);
    // The chosen-list writer (the display writer with -I test) and the
    // weighted-list reader.
    {
        // An interrupt waits until the chosen list is registered for removal.
        InterruptHold hold;
        if (!s_.execute)
            chosenWriter_ = new PDRWriterDisplay(fsPath_.text(), nameReader_, stdout);
        else if (inMemory())
            chosenWriter_ = new PDRWriterVM(&chosenList_, onePass());
        else
            chosenWriter_ = new PDRFileListWriter(fcString(s_.chosenListPath.c_str()),
                                                  s_.recordTerminator, false, false);
        registerCleanable(chosenWriter_);
    }
    if (inMemory())
        weightedReader_ = new PDRReaderVM(&weightedList_);
    else
        weightedReader_ =
            new PDRFileListReader(fcString(s_.weightedListPath.c_str()), s_.recordTerminator);
    registerCleanable(weightedReader_);

    phaseBegins("pdrScan", "pdrScan begins");
    int count = policyVisitor_->ruleCount();
    std::vector<ScanRule> rules(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; i++) {
        const pcMigrateRule* rule = policyVisitor_->package().rules().migrateRule(i);
        if (rule == nullptr) continue;
        rules[static_cast<size_t>(i)].thresholdLow = rule->thresholdLow();
        rules[static_cast<size_t>(i)].limit = rule->limit();
    }
    // Its result neither changes the run's result nor stops the run: what
    // was chosen is executed.
    // The names of a file of several links, of one weight, in the order of
    // their full paths, whichever order the mode left them in.
    PDRTieOrderReader ordered(weightedReader_, fsPath_.text(), nameReader_);
    pdrScan(fsPath_.text(), &ordered, chosenWriter_, rules, predictedPools_);
    RuleStats* stats = policyVisitor_->ruleStats();
    for (int i = 0; i < count && stats != nullptr; i++) {
        stats[i].chosen += rules[static_cast<size_t>(i)].chosen;
        stats[i].kbChosen += rules[static_cast<size_t>(i)].kbChosen;
        stats[i].kbIllPlaced += rules[static_cast<size_t>(i)].kbIllPlaced;
    }
    chosenWriter_->close();
    timingLine("pdrScan done");
    checkStdout(false);
    // The weighted list goes with its writer (kept with -d 0x20).
    delete weightedWriter_;
    weightedWriter_ = nullptr;
    if (prShared.reportFlags != 0) {
        policyVisitor_->printSummary(stdout, predictedPools_);
        checkStdout(false);
    }
}

void PolicyRun::execute() {
    setRunPhase(RunPhase::Execute);
    if (inMemory())
        chosenReader_ = new PDRReaderVM(&chosenList_);
    else
        chosenReader_ =
            new PDRFileListReader(fcString(s_.chosenListPath.c_str()), s_.recordTerminator);
    registerCleanable(chosenReader_);
    ChosenSource source(chosenReader_);
    phaseBegins("pdrExecute", "pdrExecute begins");
    if (service_ != nullptr) {
        // Serving threads waiting for the chosen source wake up.
        service_->lock();
        service_->chosen = &source;
        service_->nameReader = nameReader_;
        service_->broadcast();
        service_->unlock();
    }
    if (service_ == nullptr || !prDebug(DEBUG_MASTER_SERVES_ONLY)) {
        if (s_.execute && !prDebug(DEBUG_DISPLAY)) primeInodeLookup(fsPath_.text());
        pdrExecuteMulti group(prShared.threadCount, fsPath_.text(), &source, nameReader_,
                              s_.restripe, nullptr, s_.execute);
        group.start();
        group.join();
        // Executors that ended because the run is ending leave the rest to
        // that ending.
        awaitFatalEnding();
        if (prDebug(DEBUG_THREAD_STATS))
            fprintf(stderr, "Group total for threads:\t%llu\n",
                    static_cast<unsigned long long>(group.total()));
    }
    uint64_t untaken = 0;
    if (service_ != nullptr) {
        waitServiceDone(service_);
        awaitFatalEnding();
        // No serving thread touches the source from here on.
        service_->lock();
        service_->chosen = nullptr;
        service_->nameReader = nullptr;
        service_->unlock();
        serviceDone_ = true;
        untaken = countUntaken(&source);
    }
    timingLine("pdrExecute done");
    if (prReport(REPORT_SUMMARY)) {
        uint64_t failed = chosenReader_->failures();
        uint64_t read = chosenReader_->readCount();
        fprintf(stdout,
                nlsGetMsg(27, 118,
                          "A total of %llu files have been migrated and/or deleted; %llu "
                          "'skipped' files and/or errors.\n"),
                static_cast<unsigned long long>(read >= failed ? read - failed : 0),
                static_cast<unsigned long long>(failed));
    }
    checkStdout(false);
    if (untaken != 0) {
        fprintf(stderr,
                nlsGetMsg(27, 242,
                          "Error - %llu chosen records were taken by no helper and not "
                          "executed.\n"),
                static_cast<unsigned long long>(untaken));
        keepResult(EHOSTDOWN);
    }
}

void PolicyRun::finish() {
    setRunPhase(RunPhase::Reports);
    if (prDebug(DEBUG_TIMING)) {
        timeTrace("exit", phaseSample);
        timeTrace("total", startSample);
    }
}

int PolicyRun::runHelper() {
    setRunPhase(RunPhase::Execute);
    timingLine("Client execution begins");
    XService service(s_.port, s_.restripe, fcString(), std::string());
    result_ = service.client(s_.masterHost.c_str(), s_.port, s_.execute);
    finish();
    return result_;
}
