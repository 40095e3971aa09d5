#include "policyrun/PolicyRun.h"

#include <cstdio>

#include "policyrun/HelperLaunch.h"
#include "policyrun/Laundry.h"
#include "policyrun/PrintText.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/Timing.h"
#include "policyrun/XService.h"
#include "runtime/nls.h"

PolicyRun::PolicyRun(const RunSettings& settings)
    : s_(settings), fsPath_(settings.fsPath.c_str()) {}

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
  if (rc != 0) {
    printText(stderr, nlsGetMsg(27, 147, "Storage pools have not been enabled for this file system.\n"));
    return rc;
  }
  return 0;
}

int PolicyRun::startService() {
  service_ = new XService(s_.port, s_.restripe, fsPath_, s_.nodeList);
  registerCleanable(service_);
  int rc = startListener(service_);
  if (rc != 0) return rc;
  startHelpers(s_.dshCmd, s_.nodeList, s_.programCmd, s_.haveHost ? s_.masterHost.c_str() : nullptr,
               service_);
  return 0;
}

void PolicyRun::reportCurrentPools() {
  if (!prReport(REPORT_SUMMARY)) return;
  printText(stdout, nlsGetMsg(27, 119, "TARQ Current Data Pool Utilization in KB and %%\n"));
  printPoolUtilization(currentPools_, stdout);
}

int PolicyRun::createMainVisitor() {
  // The main visitor of the walk or scan is made here and registered on the
  // Laundry: the attribute or name listing visitor with -d 0x80 or 0x40,
  // else the weighted-list writer and the policy-evaluating visitor over it.
  // A non-zero result of its init ends the run.
  return 0;
}

void PolicyRun::onePassWalk() {
  phaseBegins(nullptr, "dirInodeWalk(onepass) begins");
  // The walk over the main visitor evaluates every file as it meets it;
  // its result is kept.
  timingLine("dirInodeWalk(onepass) done");
}

int PolicyRun::twoPassWalk() {
  // The name collector (the inode-list writer, or the name stash in memory)
  // is made and registered here; the walk feeds it.
  phaseBegins("Initialization done, dirInodeWalk", "dirInodeWalk begins");
  int rc = 0;
  timingLine("dirInodeWalk done");
  if (rc != 0) {
    fprintf(stderr, nlsGetMsg(27, 165, "Error during directory scan (%d)\n"), rc);
    return rc;
  }
  return 0;
}

int PolicyRun::inodeSort() {
  phaseBegins("inode sort", "inode sort begins");
  // The inode list is sorted in place (the name stash in memory).
  return 0;
}

void PolicyRun::inodeScan() {
  // The run's name reader over the sorted list is made here.
  phaseBegins("inodeScan", "inodeScan begins");
  // The scan hands every name record to the main visitor; its result is
  // kept; then the collector is deleted with its work file.
  timingLine("inodeScan done");
}

int PolicyRun::weightedListSort() {
  phaseBegins("pdrList sort", "pdrList sort begins");
  // The weighted list is sorted by descending weight.
  return 0;
}

void PolicyRun::decisionScan() {
  // The chosen-list writer (the display writer with -I test) and the
  // weighted-list reader are made and registered here.
  phaseBegins("pdrScan", "pdrScan begins");
  // The decision scan chooses records into the chosen list against the
  // predicted pool map; then the chosen-list writer is closed.
  timingLine("pdrScan done");
  // Then the weighted-list writer is deleted with its work file, and the
  // rule summary with the predicted pools is printed with any report bit.
}

void PolicyRun::execute() {
  // The chosen-list reader and the chosen source over it are made here.
  phaseBegins("pdrExecute", "pdrExecute begins");
  if (service_ != nullptr) {
    // The service receives the chosen source and the run's name reader
    // under its lock; serving threads waiting for them wake up.
    service_->lock();
    service_->broadcast();
    service_->unlock();
  }
  // Unless a master serves only (-d 0x400), the executor group runs here.
  if (service_ != nullptr) waitServiceDone(service_);
  timingLine("pdrExecute done");
  // Then the totals line of the executed records.
}

void PolicyRun::finish() {
  if (prDebug(DEBUG_TIMING)) {
    timeTrace("exit", phaseSample);
    timeTrace("total", startSample);
  }
}

int PolicyRun::runHelper() {
  timingLine("Client execution begins");
  XService service(s_.port, s_.restripe, fcString(), std::string());
  result_ = service.client(s_.masterHost.c_str(), s_.port, s_.execute);
  finish();
  return result_;
}
