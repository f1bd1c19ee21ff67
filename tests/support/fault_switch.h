// The fault switch of the test build: makes chosen platform operations fail
// with a chosen DOS code. VASK_TEST_FAULT holds rules separated by commas,
// each OPERATION[@NAME]:NTH:CODE — the NTH call (from 1) of the operation
// whose DOS path ends in NAME (ignoring case) fails with CODE; NTH 0 makes
// every such call fail. Operations: open create read write close rename
// setattr chdir search, and xattr (the file system refuses extended
// attributes).
#pragma once

// Reads VASK_TEST_FAULT again and starts counting anew (for unit tests).
void ReloadFaults();
