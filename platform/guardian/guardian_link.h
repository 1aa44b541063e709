// What the viewer and its display guardian share. The viewer starts the
// guardian just before it changes the display mode, from the folder of its
// own binary in a build tree or from the libexec folder beside an installed
// one, with the guardian's standard input one end of a socket pair
// whose other end only the viewer holds. The guardian notes the screen's
// mode and sends watchingByte; the viewer waits for that byte before it
// changes anything. When the viewer has put the desktop's mode back itself
// it sends restoredByte and closes its end. Anything else, its end closing
// first (the viewer crashed or was killed) or any other byte, makes the
// guardian put the noted mode back. Either way the guardian then ends. The
// viewer keeps its end above the standard streams, which it opens on
// /dev/null when started without them, so that nothing meant for standard
// error reaches the guardian.
#pragma once

namespace guardian_link {

constexpr const char* programName = "kestravin-display-guardian";
constexpr char watchingByte = 'W';
constexpr char restoredByte = 'R';

}  // namespace guardian_link
