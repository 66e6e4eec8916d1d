/*
 * Gives new bytes their final name in steps: a file is made under an unused name, written, then
 * synced, closed and renamed. replaceWholeFile runs them all in one folder, while a caller with a
 * file already written starts at commitWholeFile. Cleanup after a fault restores the host's error
 * code, so the caller doesn't read the removal's instead.
 */
#include "tevrak/platform/whole_file.h"

#include <atomic>

namespace tevrak {

using host::Fault;

namespace {

// Removes the fresh file after a failed step, keeping the step's reason.
Fault dropFresh(const host::Folder& folder, const std::string& fresh, Fault fault) {
    const long reason = host::lastError();
    folder.remove(fresh);
    host::setLastError(reason);
    return fault;
}

}  // namespace

Fault createFreshFile(const host::Folder& folder, const std::string& prefix, host::File& file, std::string& name) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0;; ++attempt) {
        // The process id tells programs apart and the counter tells calls apart: for A.SAV in
        // process 4242, .A.SAV.4242-0, then .A.SAV.4242-1. Only a taken name is tried again, up to
        // 102 names in all.
        name = prefix + std::to_string(host::processId()) + "-" + std::to_string(serial++);
        const Fault made = folder.createExclusive(name, file);
        if (made != Fault::exists || attempt > 100) return made;
    }
}

Fault commitWholeFile(host::File file, const host::Folder& freshFolder, const std::string& freshName,
                      const host::Folder& folder, const std::string& name, std::optional<std::uint32_t> rights) {
    Fault fault = Fault::none;
    long reason = 0;
    // Keeps the first fault with its error code, as close still runs after a failed sync and could
    // hide the cause.
    auto step = [&](Fault f) {
        if (fault != Fault::none || f == Fault::none) return;
        fault = f;
        reason = host::lastError();
    };
    if (rights) step(file.keepRights(*rights));
    if (fault == Fault::none) step(file.sync());
    step(file.close());
    if (fault == Fault::none) step(freshFolder.renameOver(freshName, folder, name));
    if (fault == Fault::none) return fault;
    host::setLastError(reason);
    return dropFresh(freshFolder, freshName, fault);
}

Fault replaceWholeFile(const host::Folder& folder, const std::string& name, std::string_view bytes,
                       std::optional<std::uint32_t> rights) {
    host::File out;
    std::string fresh;
    if (const Fault made = createFreshFile(folder, "." + name + ".", out, fresh); made != Fault::none) return made;
    if (const Fault wrote = out.write(bytes); wrote != Fault::none) {
        out.close();
        return dropFresh(folder, fresh, wrote);
    }
    return commitWholeFile(std::move(out), folder, fresh, folder, name, rights);
}

}  // namespace tevrak
