#pragma once
// Stand-ins for platform services that are not in the tree yet; replaced by the real ones.

#include <string>

void InitApplicationFolders();
const char *GetVersionTextStub();
bool IsFolderStub(const std::string &path);
bool RemoveFileStub(const std::string &path);
