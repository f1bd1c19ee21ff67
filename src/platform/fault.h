// The operations a test build can make fail on purpose. The shipped program
// links fault_none.cpp, in which no operation ever fails this way.
#pragma once

#include <string_view>

enum class FaultOperation {
  Open, Create, Read, Write, Close, Rename, SetAttributes, ChangeDirectory, Search,
  // The file system refuses to store extended attributes.
  StoreAttributes,
};

// 0, or the DOS code with which this call of the operation on this DOS
// path is to fail.
int InjectedFault(FaultOperation operation, std::string_view path);
