// The advertising of a town's directory: the rotating banner above the
// directory and the two panel images below its buttons.
#pragma once

#include "towndata/model.h"

// Reads table banner into the town's base, then starts the rotation with the
// first banner. An unreadable picture stays in the list as an empty one.
void LoadBanners(TTown& Town);
// Reads the first two rows of table panel into the town's base.
void LoadPanels(TTown& Town);
// Shows the town's panel pictures on ImPanel and imPanel2.
void ShowPanelImages(TTown& Town);
// The next banner of the current town on BannerImage; nothing without banners.
void BannerTimerTimer();
