// Room for a text of many megabytes, made so that writing it costs few page faults.
#pragma once

#include <QByteArray>

namespace linkproto {

// Makes room for `bytes` bytes in all in `text`, as QByteArray::reserve does. Room of many
// megabytes is advised to the system as huge pages: a fresh page costs a page fault when it is
// first written, and on some machines (virtual ones especially) those faults cost more than the
// writing itself; a huge page takes one fault where small pages take hundreds. Only advice: where
// the system does not follow it, nothing else changes.
void ReserveTextRoom(QByteArray& text, qsizetype bytes);

}  // namespace linkproto
