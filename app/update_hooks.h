#pragma once
// Connects the update client to the shell: the check at start and its stop at exit, the update
// dialog, and the signature check right before the installer is opened. UI thread.

// Installs the update hooks into the shell's hooks.
void InstallUpdateHooks();
