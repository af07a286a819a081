#pragma once
// Starting a child that must not outlive this program: the system kills it (SIGKILL) when the
// program ends in any way, a crash or a SIGKILL included. The converter and its tools write
// large files; left behind by a killed program they would go on filling the disk for nothing.
//
// Linux ties a child to the *thread* that started it (the parent-death signal fires when that
// thread ends), so every such child is started by one thread that lives as long as the process,
// whatever thread asks for it. The tie is made in the child before the program is executed, and
// the child checks that the program is still there once the tie holds, so a program that dies
// while a child is being started leaves nothing running either.
//
// Any thread; one start at a time (callers wait for each other).

#include <sys/types.h>

struct TiedSpawnRequest {
    const char *path = nullptr;     // the program, a full path
    char *const *argv = nullptr;    // null-terminated
    char *const *envp = nullptr;    // null-terminated
    int streams[3] = {-1, -1, -1};  // the child's stdin, stdout, stderr; -1: /dev/null
};

// Starts the child as the request says: its standard streams placed, every other descriptor of
// ours closed, no signal blocked and every signal at its default action. Returns its pid, or -1
// with errno set when it could not be started (the program could not be executed among them).
pid_t SpawnTiedToProgram(const TiedSpawnRequest &request);
