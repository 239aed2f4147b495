// Actions ("/me waves") in the transcript and in the view. The transcript keeps an action as a
// line of its avatar with the text between asterisks, "Kim: *waves*", the way the IRC side hands
// over the actions of others; the view shows it as IRC clients do, "* Kim waves".
#pragma once

#include <QString>

namespace client {

// The text the transcript keeps for an action: "*waves*" (control characters blanked, the
// text trimmed).
QString ActionRecord(const QString& text);

// One transcript line as the view shows it if it holds an action: "Name: *text*" shows as
// "* Name text", whose text keeps its place ("Name: *" and "* Name " are as long). Empty for any
// other line; a line whose text starts or ends with a second asterisk ("Dealer: *** Welcome
// ***") is no action: actions never look like that.
QString ShownAction(QStringView line);

}  // namespace client
