// The style sheet RVStyle1 shared by the result views (cards, transport, real
// estate, coupon, print) and the card icons. The numbers are fixed: link
// actions and the markup renderers refer to styles by number.
#pragma once

#include "platform/richview_document.h"
#include "platform/richview_style.h"

namespace rvs {

// Text styles.
enum : int {
    sNormal = 0,
    sHeading = 1,
    sUrl = 2,
    sTopics = 3,
    sPhone = 4,
    sAddr = 5,
    sEmail = 6,
    sItalic = 7,
    sAddrNoJump = 8,
    sPhoneComment = 9,
    sComment = 10,
    sUserTopics = 11,
    sArticle = 12,
    sSpacer = 13,
    sDiscont = 14,
    sFontStyle = 15,
    sMarshrut = 16,
    sStation = 17,
    sStationsOtstup = 18,
    sShowRoute = 19,
    sListHeader = 20,
    sBoldGreen = 21,
    sGreen = 22,
    sBoldBlueHeader = 23,
    sCoverage = 24,
    sWarning = 25,
    sTimeSuper = 26,
    sTownName = 27,
    sTimeNormal = 28,
    sTimeWhite = 29,
    sTimeShow = 30,
    sOnlineCatalogue = 31,
    sAgentShow = 32,
    sAgentLoad = 33,
    sAllAgents = 34,
    sAllListings = 35,
    sAddrIdMap = 36,
    kTextStyleCount = 37
};

// Paragraph styles.
enum : int {
    pNormal = 0,
    pHeading = 1,
    pJustify = 2,
    pPhone = 3,
    pTopics = 4,
    pEmail = 5,
    pBanner = 6,
    pAddress = 7,
    pWww = 8,
    pCenter = 9,
    pStops = 10,
    pSpaceAfter = 11,
    kParaStyleCount = 12
};

// Card icons (DljaKartochki) by index.
enum : int {
    iPhone = 2,
    iFax = 3,
    iMail = 4,
    iArticle = 5,
    iWww = 8,
    iAddress = 9,
    iMemo = 10,
    iComment = 11,
    iMobile = 12,
    iInfo = 13,
    iService = 14,
    iClock = 15,
    iLunch = 16,
    kIconCount = 17
};

// Fills sheet with the 37 text styles and 12 paragraph styles (replacing any).
void InitRVStyle1(plat::RVStyle& sheet);

// The card icons, 14 x 14 text pixels, drawn at scale device pixels per pixel (1 or 2).
plat::RVImageList DrawCardIcons(int scale);
// The card icons, made once: the 2x form where a screen of the desktop is HiDPI.
const plat::RVImageList& DljaKartochki();

} // namespace rvs
