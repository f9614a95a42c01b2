#pragma once
// Named pasteboards: a value (bytes) per type, under a name the applications that share it agree on.
//
// A pasteboard lives in the process until it is made persistent; a persistent one is a property-list file
// ("<name>.plist", a dictionary of type → data) in the folder the user's applications share:
// $LUMENTRA_PASTEBOARD_DIR, else $XDG_DATA_HOME/lumentra/pasteboards, else ~/.local/share/lumentra/pasteboards.
// Its file is read again at every access, so that what another application wrote is seen, and written atomically
// while the pasteboard's lock ("<name>.lock", flock) is held, which a transaction holds across its reads and writes.
// A file that is no property list reads as an empty pasteboard. Thread-safe.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra::ui {

class NamedPasteboard {
public:
    // The pasteboard of that name: the same object for one name within a process. A missing one is made when
    // `create` is true; otherwise null, unless another application left it persistent. Null for a name that
    // could not be a file's ("", ".", "..", a "/" or a NUL in it).
    static std::shared_ptr<NamedPasteboard> pasteboardWithName(const std::string& name, bool create);
    // The folder of persistent pasteboards (created when missing, unless the disk refuses). A pasteboard keeps the
    // folder it was first asked for in.
    static std::string sharedFolder();

    const std::string& name() const { return m_name; }

    // Making it persistent moves the values held in the process into its file (where they replace those of their
    // types); the file then holds the values.
    void setPersistent(bool persistent);
    bool isPersistent() const;

    // The value of `type`, or none.
    std::optional<fnd::Data> dataForPasteboardType(const std::string& type);
    void setData(const fnd::Data& data, const std::string& type);

    // Runs `work` on the values by type (a dictionary of data), holding the pasteboard's lock throughout: nobody
    // else reads or writes the pasteboard in between. What `work` leaves is kept. False when a persistent
    // pasteboard's lock cannot be taken or its file cannot be written (the values are then as before).
    bool transaction(const std::function<void(fnd::Dictionary& items)>& work);

    NamedPasteboard(std::string name, std::string folder);

private:
    std::string filePath() const;
    std::string lockPath() const;

    const std::string m_name;
    const std::string m_folder;
    std::mutex m_mutex;
    std::atomic<bool> m_persistent = false;
    fnd::Dictionary m_items; // the values of a pasteboard that is not persistent
};

} // namespace lumentra::ui
