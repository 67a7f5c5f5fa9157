// What assistive technology (a screen reader on the desktop's accessibility bus) learns about the controls
// Qt cannot describe on its own: the year box is a spin button with its range, the version tab's link a link.
#pragma once

namespace app {

// Safe to call more than once; the window calls it before it builds its controls.
void installAccessibleInterfaces();

}  // namespace app
