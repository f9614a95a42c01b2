/*
 * Lets one thread replace the attached note while another takes a copy. The lock covers the note
 * alone, not the SHRItem fields, and copying is written out because a mutex cannot be copied.
 */
#include "share/services/evernote/SHREvernoteItem.h"

namespace lumentra {

SHREvernoteItem::SHREvernoteItem(SHRItem item, std::optional<edam::EDAMNote> note)
    : SHRItem(std::move(item))
    , m_note(std::move(note))
{
}

SHREvernoteItem::SHREvernoteItem(const SHREvernoteItem& other)
    : SHRItem(other)
    , m_note(other.note())
{
}

SHREvernoteItem& SHREvernoteItem::operator=(const SHREvernoteItem& other)
{
    if (this == &other) return *this;
    SHRItem::operator=(other);
    // The source's lock is released before this object's is taken, so two items assigned to each
    // other at once cannot deadlock.
    setNote(other.note());
    return *this;
}

std::optional<edam::EDAMNote> SHREvernoteItem::note() const
{
    std::lock_guard lock(m_noteMutex);
    return m_note;
}

void SHREvernoteItem::setNote(std::optional<edam::EDAMNote> note)
{
    std::lock_guard lock(m_noteMutex);
    m_note = std::move(note);
}

} // namespace lumentra
