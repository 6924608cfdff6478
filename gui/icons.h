// Pictures of the front end's own buttons, drawn from their outlines at the
// size and ratio each button shows them.
#pragma once

#include <QIcon>
#include <QPixmap>

// The help buttons' blue disc with a question mark.
QIcon HelpIcon();

// A mouse seen from above, its right or left button lit, at ratio.
inline constexpr int MOUSE_PICTURE_W = 34;
inline constexpr int MOUSE_PICTURE_H = 48;
QPixmap MousePicture(bool rightLit, qreal ratio);

// A loudspeaker sounding, side x side pixels at ratio.
QPixmap SpeakerPicture(int side, qreal ratio);
