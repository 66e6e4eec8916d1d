/*
 * Carries an output from its name to its finished place. The constructor picks one of two routes:
 * standard output and devices are written straight through, while a regular file is written in a
 * private folder and moved over the old one by commit(). A writer that needs a file name calls
 * temporaryPath() before commit(), which then copies or moves what was made under that name.
 * commit() comes last; without it the destructor discards the work. The slot table is shared by
 * the outputs of the process.
 */
#include "susdata/output.h"

#include <atomic>
#include <cerrno>

#include "susdata/output_host.h"
#include "tevrak/platform/end_held.h"
#include "tevrak/platform/whole_file.h"

namespace susdata {

using tevrak::host::Fault;
using tevrak::host::Folder;

namespace {

// The slots of host::armTemporary() in use.
bool slotTaken[host::temporarySlots] = {};

// The name a path's last part has among the host's names.
std::string hostNameOf(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path path, Sink* standardOutput)
    : path_(std::move(path)), name_(path_.string()), fileName_(hostNameOf(path_)) {
    if (name_ == "-") {
        name_ = "standard output";
        fileName_ = "output";
        direct_ = true;
        if (!standardOutput) fileSink_ = FileSink(host::standardOutput(), name_);
        sink_ = standardOutput ? standardOutput : &fileSink_;
        return;
    }
    // Decided before anything is created, so a folder or a device leaves no temporary behind.
    host::Target target = host::targetOf(path_, name_);
    if (target.kind == host::Target::Kind::folder) throw systemFailure(name_, EISDIR);
    if (target.kind == host::Target::Kind::direct) {
        direct_ = true;
        fileSink_ = FileSink(std::move(target.direct), name_);
        sink_ = &fileSink_;
        return;
    }
    rights_ = target.rights;
    // A path such as "new/" has an empty last part, so there is no file name to create.
    if (fileName_.empty()) throw systemFailure(name_, EISDIR);
    folder_ = Folder::open(path_.has_parent_path() ? path_.parent_path() : ".");
    if (!folder_) throw host::failure(name_);
    makePrivateFolder(*folder_, "." + fileName_ + ".");
    std::optional<tevrak::Failure> failed;
    {
        const tevrak::EndHeld held;
        tevrak::host::File fresh;
        if (private_->createExclusive(fileName_, fresh) == Fault::none) {
            fileSink_ = FileSink(std::move(fresh), name_, true);
            if (pendingSlot_ >= 0) host::holdTemporaryFile(pendingSlot_, &fileSink_.file());
        } else {
            // Taken at once, since the host reports its last call and the removal below makes more
            // of them. That removal is explicit because a constructor that throws gets no
            // destructor call.
            failed = host::failure(name_);
        }
    }
    if (failed) {
        removeTemporary();
        throw *failed;
    }
    sink_ = &fileSink_;
}

// A folder in `parent` that only this user may enter: nobody else can add,
// remove or swap a file in it.
void OutputFile::makePrivateFolder(const Folder& parent, const std::string& prefix) {
    // Process id and serial keep names apart between processes and between outputs of one process:
    // process 412 writing T.TXT starts with ".T.TXT.412-0". A name already there moves on to the
    // next serial, for at most 102 tries.
    static std::atomic<unsigned> serial{0};
    const tevrak::EndHeld held;
    Fault fault = Fault::none;
    for (int attempt = 0;; ++attempt) {
        privateName_ = prefix + std::to_string(tevrak::host::processId()) + "-" + std::to_string(serial++);
        private_ = parent.createPrivateFolder(privateName_, fault);
        if (fault != Fault::exists || attempt > 100) break;
    }
    if (fault == Fault::leadsOut) throw tevrak::Failure(name_ + ": the temporary folder " + privateName_ + " was replaced");
    if (!private_) throw host::failure(name_);
    // Points into folder_ or tempFolder_, which live as long as this object; it cannot be copied,
    // so the pointer holds.
    privateParent_ = &parent;
    for (int i = 0; i < host::temporarySlots; ++i)
        if (!slotTaken[i]) {
            slotTaken[i] = true;
            pendingSlot_ = i;
            host::armTemporary(i, parent, privateName_, *private_, fileName_);
            break;
        }
}

// Does nothing once private_ is empty, so a repeated call is harmless. The file goes before its
// folder, which must be empty to be removed; after a successful commit the file has already moved
// away. The slot is given up last, within the same hold.
void OutputFile::removeTemporary() {
    if (!private_) return;
    const tevrak::EndHeld held;
    // A host may keep an open file from going.
    if (!direct_) fileSink_.close();
    private_->remove(fileName_);
    privateParent_->removeFolder(privateName_);
    if (pendingSlot_ >= 0) {
        host::disarmTemporary(pendingSlot_);
        slotTaken[pendingSlot_] = false;
    }
    pendingSlot_ = -1;
    private_.reset();
}

OutputFile::~OutputFile() {
    if (!committed_) removeTemporary();
}

const std::filesystem::path& OutputFile::temporaryPath() {
    if (!byName_) {
        byName_ = true;
        if (!private_) {
            // Standard output or a device: the book is made in the
            // temporary folder and copied there once complete.
            const std::filesystem::path tmp = std::filesystem::temp_directory_path();
            tempFolder_ = Folder::open(tmp);
            if (!tempFolder_) throw host::failure(tmp.string());
            makePrivateFolder(*tempFolder_, ".susdata-");
        } else {
            const tevrak::EndHeld held;
            // What sink() still buffered is dropped, so a caller uses either the sink or the path.
            fileSink_.close();
        }
        temp_ = private_->path(fileName_);
    }
    return temp_;
}

// The book made by name, into the device or onto standard output.
void OutputFile::copyMadeFile() {
    tevrak::host::File in;
    if (private_->openFile(fileName_, tevrak::host::Access::read, in) != Fault::none) throw host::failure(name_);
    char buf[1 << 16];
    for (;;) {
        std::size_t n = 0;
        if (in.read(buf, sizeof buf, n) != Fault::none) throw host::failure(name_);
        // A read of zero bytes is the end: 150000 bytes arrive as 65536, 65536 and 18928 when
        // reads are full, then 0.
        if (n == 0) break;
        sink_->write(std::string_view(buf, n));
    }
}

void OutputFile::commit() {
    if (direct_) {
        if (byName_) copyMadeFile();
        // A sink given by the caller is left for the caller to flush.
        if (sink_ == &fileSink_) fileSink_.flush();
        committed_ = true;
        removeTemporary();
        return;
    }
    if (!byName_) fileSink_.flush();
    {
        const tevrak::EndHeld held;
        tevrak::host::File file = fileSink_.take();
        if (byName_) {
            // Written by name and closed: opened again to be synced.
            const Fault opened = private_->openFile(fileName_, tevrak::host::Access::readWrite, file);
            if (opened == Fault::notFile) throw tevrak::Failure(name_ + ": the temporary file is not a regular file");
            if (opened != Fault::none) throw host::failure(name_);
        }
        if (tevrak::commitWholeFile(std::move(file), *private_, fileName_, *folder_, fileName_, rights_) != Fault::none)
            throw host::failure(name_);
        // Set only after the move succeeded: a throw above leaves it false, and the destructor
        // removes the temporary.
        committed_ = true;
    }
    removeTemporary();
}

}  // namespace susdata
