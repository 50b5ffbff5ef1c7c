// The transport page as the features that show stops and routes on it see it. The
// transport page implements it and is handed to them once it is made.
#pragma once

#include <cstdint>

class TTown;

class TransportView {
public:
    virtual ~TransportView() = default;

    // Shows the town's transport page in mode (the modes of the transport screens).
    virtual void showTransport(TTown& town, uint8_t mode) = 0;
};
