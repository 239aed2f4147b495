// Actions ("/me waves") in the transcript. The transcript keeps an action as a line of its avatar
// with the text between asterisks, "Kim: *waves*", the way the IRC side hands over the actions of
// others; the view shows it as IRC clients do, "* Kim waves" (view_format.h).
#pragma once

#include <QString>

namespace client {

// The text the transcript keeps for an action: "*waves*" (control characters blanked, the
// text trimmed).
QString ActionRecord(const QString& text);

}  // namespace client
