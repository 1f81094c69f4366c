// The exit statuses of the terminal programs (lumora-updater-cli, lumora-sim),
// as their usage texts and man pages give them.
#pragma once

namespace dravo::cmdline {

inline constexpr int EXIT_COMPLETED = 0;   // did what it was asked
inline constexpr int EXIT_FAILED = 1;      // the update (or the program's work) failed
inline constexpr int EXIT_USAGE = 2;       // the command line, a port or a record was refused
inline constexpr int EXIT_INTERRUPTED = 3; // SIGINT or SIGTERM ended the run

// The status of a run of several parts from the status of each: an interrupt
// above all, then any failure; a refusal shows only when nothing failed.
constexpr int CombinedExitStatus(int a, int b)
{
    constexpr int WORST_FIRST[] = {EXIT_INTERRUPTED, EXIT_FAILED, EXIT_USAGE};
    for (const int status : WORST_FIRST) {
        if (a == status || b == status)
            return status;
    }
    return EXIT_COMPLETED;
}

} // namespace dravo::cmdline
