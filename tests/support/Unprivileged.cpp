/*
 * Prepares a test folder so that a copied program can run in it under another user and group id,
 * and returns the start that does so. The process needs the right to change ownership, which in
 * practice means root.
 */
#include "Unprivileged.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr uid_t Nobody = 65534;
constexpr fs::perms Enterable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;

// A folder that is already there only changes owner. What lies in it, and parents made on the way,
// keep theirs.
void GiveToNobody(const fs::path& folder) {
    fs::create_directories(folder);
    if (chown(folder.c_str(), Nobody, Nobody) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot give " + folder.string() + " to nobody");
}

}  // namespace

ChildStart StartAsNobody(const fs::path& root, const fs::path& program,
                         const std::vector<std::string>& nobodysFolders) {
    fs::permissions(root, Enterable);
    for (const std::string& folder : nobodysFolders)
        GiveToNobody(root / folder);
    GiveToNobody(root / "home");
    GiveToNobody(root / "runtime");
    const fs::path copy = root / program.filename();
    // A copy left by an earlier call is overwritten, so the program that runs is the current one.
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, Enterable);
    ChildStart start;
    start.command = {copy.string()};
    start.user = std::make_pair(Nobody, static_cast<gid_t>(Nobody));
    start.setEnvironment = {{"HOME", (root / "home").string()}, {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
    return start;
}
