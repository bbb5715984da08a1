#pragma once

#include <sys/types.h>

// A program started apart from the process that starts it, to outlive it: the daemon, and the
// application started for a request of the command line.
namespace wendlark::SessionSpawn {

// Starts `program` with `argv` and `envp` in a session of its own, with no signal blocked and
// every signal at its default action, so that neither the end of the caller, a hang-up of its
// terminal nor a signal to its process group reaches it. Its input is /dev/null and its output
// and errors go to `outputFd`, or to /dev/null when that is -1; nothing else the caller holds
// open reaches it. Returns posix_spawn's answer: 0, with `pid` set, or the error number.
int start(pid_t *pid, const char *program, char *const argv[], char *const envp[], int outputFd);

} // namespace wendlark::SessionSpawn
