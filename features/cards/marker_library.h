// The picture library of the notes the guide lays over a town's map: the result
// markers and the card and advert logos.
#pragma once

#include <QString>

inline const QString kMarkerLibrary = QStringLiteral("tar-vin");
