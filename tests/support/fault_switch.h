// The test build's host: the native host with a fault switch and a fixed
// clock in between, as a test file system wraps the real one. The switch
// makes chosen host calls fail with a chosen DOS code. VASK_TEST_FAULT
// holds rules separated by commas, each OPERATION[@NAME]:NTH:CODE — the
// NTH call (from 1) of the operation whose DOS path ends in NAME (ignoring
// case) fails with CODE; NTH 0 makes every such call fail. Operations:
// open, create, read, write, size, truncate and close (of the file opened
// under that path); remove; rename (matched on the new name); setattr;
// identify; chdir (of the host folder a change of directory enters);
// search (matched on the directory); lock (of the entry the station's
// lock is taken on); and noattributes (the file system keeps no
// attributes: every setattr fails with 50, and the directory is said to
// keep none; "xattr", the word it had before, is taken too).
//
// VASK_TEST_LOCK_WAIT, seconds: how long a run waits for other runs to
// end, for both its locks together (five minutes in the shipped program).
//
// VASK_TEST_PAUSE, a rule OPERATION[@NAME]:NTH, holds the run at that call
// for a test to change the station meanwhile (write@NAME:NTH:after,
// create@NAME:NTH:after and setattr@NAME:NTH:after hold it when that call
// has returned, before the run goes on): before the call the run creates
// the file VASK_TEST_PAUSE_FILE + ".reached", then waits until
// VASK_TEST_PAUSE_FILE + ".go" exists (at most 30 seconds).
#pragma once

// Reads VASK_TEST_FAULT again and starts counting anew (for unit tests).
void ReloadFaults();
