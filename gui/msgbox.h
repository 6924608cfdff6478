// Message boxes owned by a window: the product title as caption, the text
// as plain text (it carries file names and texts from files), the buttons
// and icon of TMsgFlags.
#pragma once

#include <string>

class QWidget;

// Returns the TMsgAnswer of the button pressed.
int ShowMessageBox(QWidget* owner, const std::string& text, int flags);
