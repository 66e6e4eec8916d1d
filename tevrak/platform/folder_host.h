#pragma once
// The host's folders, as the drive and the whole-file replacement use them:
// a folder handle that opens a child and reads an entry without ever
// following a link out of the folder it was opened as. Each host defines
// these in its posix/ or windows/ folder. Names beneath a folder are the
// host's names, joined by '/'.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/platform/file_host.h"

namespace tevrak::host {

// How a host resolves names beneath a folder (posix/: the kernel's
// openat2 or the walk); nullptr is the host's own choice.
struct Resolution;

enum class Kind { missing, file, folder, other, leadsOut };

struct Entry {
    std::string name;  // the host's name
    // The same name in code page 437, for its 8.3 name; none when it has no
    // such spelling.
    std::optional<std::string> spelling;
    Kind kind = Kind::missing;  // a link: what it leads to beneath the top
    std::uintmax_t size = 0;
};

enum class Access { read, readWrite, createReadWrite };

class Folder {
public:
    // The host folder `path` as the top that nothing leads out of; nullopt
    // when it is no folder.
    static std::optional<Folder> open(const std::filesystem::path& path, const Resolution* resolution = nullptr);
    // A folder this process has open as the host's handle `handle` (which
    // stays the caller's), as a top of its own.
    static std::optional<Folder> ofHandle(std::intptr_t handle);
    ~Folder();
    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;

    // The folder `relative` beneath this one: `missing` when it is not
    // there (or cannot be walked into), `leadsOut` for one the host tells
    // leads out, `denied` for one this user may not read.
    std::optional<Folder> child(const std::string& relative, Fault& fault) const;
    // The entry `name` of this folder as it stands (a link not followed);
    // the host's own lookup may find it by another spelling, the entry
    // carries the name it has.
    std::optional<Entry> entry(const std::string& name) const;
    // Every entry of this folder: with `names` only their names, with
    // `entries` also what each is (a link as what it leads to, or
    // `leadsOut`) and its size.
    enum class Detail { names, entries };
    Fault list(std::vector<Entry>& out, Detail detail) const;
    // What `relative` is, a link followed while it stays beneath the top.
    Kind kindOf(const std::string& relative) const;
    // A regular file `relative`; created as spelled with createReadWrite.
    Fault openFile(const std::string& relative, Access access, File& out) const;
    // The entry `name`, never what a link leads to; its name goes at once
    // though a program still has it open.
    Fault remove(const std::string& name) const;

    // Where a whole file `relative` is written: a link beneath the top is
    // written through, so that it stays a link. `isFolder` for a folder.
    struct Place;
    Fault placeToReplace(const std::string& relative, Place& place) const;

    // A new file `name` that takes no existing one and follows no link,
    // open for writing; `exists` when the name is taken.
    Fault createExclusive(const std::string& name, File& out) const;
    // The file `from` takes the name `to` in folder `into` (replacing what
    // has it) in one step, and the rename is on the disk when it returns.
    Fault renameOver(const std::string& from, const Folder& into, const std::string& to) const;
    // A new folder `name` that only this user may enter (where the host
    // has owners of files: its rights checked on the folder opened), as a
    // top of its own; `exists` when the name is taken, `leadsOut` when what
    // is opened is not the folder made. Its path() leads to it by this
    // process's handle where the host can, so that a name in it opened by
    // path stays in it though its own name is taken over.
    std::optional<Folder> createPrivateFolder(const std::string& name, Fault& fault) const;
    // The empty folder `name`.
    Fault removeFolder(const std::string& name) const;
    // The host's own handle of this folder where the host keeps one (a
    // descriptor), for host code; -1 where it names folders by path.
    std::intptr_t native() const;
    // The host name a DOS spelling (code page 437) is created as.
    static std::string hostName(std::string_view spelled);
    // This folder's host path, and that of `relative` beneath it.
    std::filesystem::path path(const std::string& relative = {}) const;

private:
    struct State;
    explicit Folder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

struct Folder::Place {
    std::optional<Folder> folder;
    std::string name;
    // The rights the host keeps of the file replaced, for the new one.
    std::optional<std::uint32_t> rights;
};

}  // namespace tevrak::host
