// The pictures of the host's picture library that this host draws itself,
// since it has no picture files: 11, signing in with a Google account, and
// 12, setting up another mail account. Each is a plain drawing of our own
// (a person with a key, an envelope) with its caption, made for a picture
// of 400 x 50 layout units and scaled by the view.
#pragma once

#include <QPixmap>

namespace gui {

// The drawing of the picture, or a null pixmap for a picture not drawn here.
QPixmap drawnPicture(int picture);

}  // namespace gui
