#include "tevrak/platform/whole_file.h"

#include <atomic>

namespace tevrak {

host::Fault replaceWholeFile(const host::Folder& folder, const std::string& name, std::string_view bytes,
                             std::optional<std::uint32_t> rights) {
    static std::atomic<unsigned> serial{0};
    std::string fresh;
    host::File out;
    for (int attempt = 0;; ++attempt) {
        fresh = "." + name + "." + std::to_string(host::processId()) + "-" + std::to_string(serial++);
        const host::Fault made = folder.createExclusive(fresh, out);
        if (made == host::Fault::none) break;
        if (made != host::Fault::exists || attempt > 100) return made;
    }
    host::Fault fault = out.write(bytes);
    if (fault == host::Fault::none && rights) fault = out.keepRights(*rights);
    if (fault == host::Fault::none) fault = out.sync();
    out.close();
    if (fault == host::Fault::none) fault = folder.renameOver(fresh, name);
    if (fault != host::Fault::none) folder.remove(fresh);
    return fault;
}

}  // namespace tevrak
