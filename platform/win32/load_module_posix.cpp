#include "platform/win32/LoadModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

AnsiString LastLoadError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}

// A relative path from the program's folder; no search of the linker's
// folders, whose failed opens every start would pay for.
bool ResolveFromProgram(const AnsiString& path, AnsiString& resolved, AnsiString& reason) {
    if (!path.empty() && path.front() == '/') {
        resolved = path;
        return true;
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        reason = "cannot find the program's folder: " + error.message();
        return false;
    }
    resolved = (program.parent_path() / path).lexically_normal().string();
    return true;
}

}  // namespace

void* LoadModuleEntry(const AnsiString& path, const AnsiString& entry, AnsiString& reason) {
    AnsiString resolved;
    if (!ResolveFromProgram(path, resolved, reason))
        return nullptr;
    // The module's own symbols stay its own: it may carry copies of code the
    // program has too.
    void* handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        reason = LastLoadError();
        return nullptr;
    }
    void* address = dlsym(handle, entry.c_str());
    if (!address) {
        reason = LastLoadError();
        dlclose(handle);
        return nullptr;
    }
    return address;
}
