#include "platform/win32/WinFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

// An open search. The system never asks for a next entry, so it holds nothing.
struct FindState {};

// The last component of a path, without trailing separators.
std::string EntryName(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && path.size() > 1)
        path.erase(0, slash + 1);
    return path;
}

}  // namespace

// The system only asks whether an entry exists at a path, so the name is
// taken literally; a dangling link is an entry too.
HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
    struct stat info {};
    if (fileName == nullptr || lstat(fileName, &info) != 0)
        return INVALID_HANDLE_VALUE;

    if (findData != nullptr) {
        struct stat target {};
        const bool isDirectory = S_ISDIR(info.st_mode) || (stat(fileName, &target) == 0 && S_ISDIR(target.st_mode));
        findData->dwFileAttributes = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        const std::string name = EntryName(fileName);
        std::memset(findData->cFileName, 0, sizeof findData->cFileName);
        std::memcpy(findData->cFileName, name.data(), std::min<std::size_t>(name.size(), MAX_PATH - 1));
    }
    return new FindState;
}

BOOL FindClose(HANDLE findHandle) {
    if (findHandle == nullptr || findHandle == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<FindState*>(findHandle);
    return TRUE;
}
