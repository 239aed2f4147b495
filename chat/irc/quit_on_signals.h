// Ends the Qt event loop on SIGTERM and SIGINT, so a program can leave the chat and clean up
// as on a normal exit. The signal handler only writes a byte to a socket pair.
#pragma once

namespace irc {

// Call once, after the application object exists.
void QuitOnSignals();

}  // namespace irc
