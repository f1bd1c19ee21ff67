/*
 * Starts the platform with the command line before the run begins.
 */
#include "platform/dos.h"
#include "run/run.h"

int main(int argc, char** argv) {
  StartPlatform(argc, argv);
  RunVask();
}
