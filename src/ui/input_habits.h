// Keyboard and mouse habits the program's windows share. A drop-down list
// or a spin box changes with the mouse wheel only when it has the focus
// (clicked or reached with Tab); otherwise the wheel scrolls what holds
// it. Enter presses the focused button, as Space does. UI thread only.
#pragma once

class QWidget;

namespace qiravox {

// Gives `widget` (a combo box or spin box) the focus on click and Tab and
// passes its wheel events on to its parent while it has no focus.
void wheel_needs_focus(QWidget* widget);

// Every push button below `root`, now and later added, is pressed by Enter
// when it has the focus.
void enter_presses_buttons(QWidget* root);

} // namespace qiravox
