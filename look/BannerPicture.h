#pragma once

#include <QPixmap>

namespace kagirio::look {

// The maker's banner, 110 x 31 on the screen, drawn with as many pixels as a screen of this
// device pixel ratio has there: the 110 x 31 bitmap at 1, the one drawn at twice the size at 2,
// and that one smoothly scaled to the pixels of any other ratio.
QPixmap bannerPicture(qreal devicePixelRatio);

}  // namespace kagirio::look
