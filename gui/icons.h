// Pictures of the front end's own buttons, drawn from their outlines at the
// size and ratio each button shows them.
#pragma once

#include <QIcon>

// The help buttons' blue disc with a question mark.
QIcon HelpIcon();
