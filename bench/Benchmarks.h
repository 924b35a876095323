// The subcommands of velmordian-bench; each returns the process exit code.
#pragma once

// Each function receives the process's whole argc and argv. In the shown ones, argv[1] is the
// subcommand and its arguments begin at argv[2]. A wrong argument count returns 2, a failed run
// returns 1, and success returns 0.
int ColumnsLayoutBench(int argc, char **argv);
int Sha1Bench(int argc, char **argv);
int HashBench(int argc, char **argv);
int CopyBench(int argc, char **argv);
int ListBench(int argc, char **argv);
int EngineCopyBench(int argc, char **argv);
int ThumbsBench(int argc, char **argv);
int StegBench(int argc, char **argv);
int SearchBench(int argc, char **argv);
int SearchNamesBench(int argc, char **argv);
int SearchResultsBench(int argc, char **argv);
int DuplicatesBench(int argc, char **argv);
int ViewBench(int argc, char **argv);
int IdleCostBench(int argc, char **argv);
int MonitorLatencyBench(int argc, char **argv);
int MonitorStormBench(int argc, char **argv);
int DropUrlsBench(int argc, char **argv);
int MultiRenameBench(int argc, char **argv);
int TreeExpandBench(int argc, char **argv);
int FolderMenuBench(int argc, char **argv);
int StartupBench(int argc, char **argv);
int FindBoxBench(int argc, char **argv);
// Prints the member count and seconds. It returns 1 also when the listing is incomplete.
int ArchiveListBench(int argc, char **argv);
int ArchiveExtractBench(int argc, char **argv);
int TrashBench(int argc, char **argv);
