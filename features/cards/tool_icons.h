// ToolIcons: the pictures of the module bar's buttons by image index, shared by
// the buttons and the views that show a button's picture in their text. Every
// index up to kToolIconCount - 1 holds an image; those without a picture of
// their own are transparent.
#pragma once

#include "platform/richview_document.h"

#include <QImage>

inline constexpr int kToolIconCount = 14;
inline constexpr int kTransportIcon = 9;   // TranspButton
inline constexpr int kRealEstateIcon = 13; // NedvBtn

// Loaded once; lives as long as the program.
const plat::RVImageList& ToolIcons();
// The image at index, or a null image outside the list.
QImage ToolIcon(int index);
