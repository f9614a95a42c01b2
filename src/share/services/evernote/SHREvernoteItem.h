#pragma once
// A share item that brings a note of its caller's: the fields set in it take precedence over what the Evernote
// sharer makes of the item, its resources are kept (those naming only a JPEG's source address are fetched at the
// send), and its notebook spares the search for the default one. The sharer reads the note on its own thread while
// the caller may set it on another: the note is kept under a lock and handed out as a copy.
#include <mutex>
#include <optional>

#include "edam_types.h"
#include "share/core/SHRItem.h"

namespace lumentra {

class SHREvernoteItem : public SHRItem {
public:
    SHREvernoteItem() = default;
    explicit SHREvernoteItem(SHRItem item, std::optional<edam::EDAMNote> note = std::nullopt);
    SHREvernoteItem(const SHREvernoteItem& other);
    SHREvernoteItem& operator=(const SHREvernoteItem& other);
    ~SHREvernoteItem() override = default;

    // None until set: the sharer then starts from an empty note.
    std::optional<edam::EDAMNote> note() const;
    void setNote(std::optional<edam::EDAMNote> note);

private:
    mutable std::mutex m_noteMutex;
    std::optional<edam::EDAMNote> m_note;
};

} // namespace lumentra
