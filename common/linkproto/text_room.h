// Room for a text of many megabytes, and for the starts of its lines, made so that writing it
// costs few page faults.
//
// A fresh page costs a page fault when it is first written, and on some machines (virtual ones
// especially) the fault can cost more than the writing itself. Room of many megabytes is advised
// to the system as huge pages, each of which takes one fault for the room of many small pages.
// Room that is filled a little at a time (a transcript that grows by a few lines a click) is
// written once when it is made, so that its faults are all taken then, together, and not one
// or two at a time by each of the small writes that fill it later. The advice is only advice:
// where the system does not follow it, nothing else changes.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace linkproto {

// Makes room for `bytes` bytes in all in `text`, as QByteArray::reserve does; room of many
// megabytes is advised as huge pages.
void ReserveTextRoom(QByteArray& text, qsizetype bytes);

// As ReserveTextRoom, and the room after the text is then written once, so that text appended
// within the capacity lands on pages already there. The text and its capacity stay as they were
// made.
void ReserveWrittenTextRoom(QByteArray& text, qsizetype bytes);

// Makes room for `more` elements after those in `starts`, for a list that grows a little at a
// time (the starts of a growing transcript's lines). When it must grow, it makes room for a
// quarter more than it needs at least, advised as ReserveTextRoom advises, and the new room is
// written once: the appends that fill it take no page faults and seldom move the list.
void ReserveLineRoom(std::vector<qsizetype>& starts, std::size_t more);

}  // namespace linkproto
