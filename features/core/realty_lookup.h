// The real estate page as the features that point at listings see it. The real
// estate page implements it and is handed to them once it is made.
#pragma once

class QString;
class TTown;

class RealtyLookup {
public:
    virtual ~RealtyLookup() = default;

    // Lists the real estate of these ids ("5;12;") on the real estate page.
    virtual void showRealtyByIds(TTown& town, const QString& ids) = 0;
};
