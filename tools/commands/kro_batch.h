// For the kro tool's sources, its tests, fuzz targets and benchmarks.
// kro generate --batch: one table per measurement file of a directory, on
// worker threads of the tool (the library itself starts none).
#ifndef KRO_TOOLS_KRO_BATCH_H
#define KRO_TOOLS_KRO_BATCH_H

// True when the command line asks for a batch (--batch given).
bool KROBatchRequested(int argc, char** argv);

// The batch form of kro generate; argv[0] is the command's name.
int KROCmdGenerateBatch(int argc, char** argv);

#endif  // KRO_TOOLS_KRO_BATCH_H
