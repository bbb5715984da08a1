/*
 * Builds the posix_spawn file actions and attributes that cut a new process off from its caller,
 * spawns it, then releases both descriptions. The child's descriptors 0 to 2 are opened or
 * duplicated first, and every higher one is closed after.
 */
#include "base/SessionSpawn.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace wendlark {

int SessionSpawn::start(pid_t *pid, const char *program, char *const argv[], char *const envp[],
                        int outputFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Never the caller's input, which may be a terminal or a script's pipe.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The caller's sockets, pipes and notifiers are none of the child's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // SETSID gives the child a new session with no controlling terminal; SETSIGMASK and SETSIGDEF
    // make the mask and default set below take effect.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    // The same set is reused, after the empty mask was stored, as every signal to reset to
    // default.
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);

    const int result = posix_spawn(pid, program, &actions, &attributes, argv, envp);
    // Released whether or not the spawn succeeded.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

} // namespace wendlark
