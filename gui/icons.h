// Pictures of the front end's own buttons, drawn at twice the size for
// sharp screens.
#pragma once

#include <QIcon>

// The help buttons' blue disc with a question mark.
QIcon HelpIcon();
