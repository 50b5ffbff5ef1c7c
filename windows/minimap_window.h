// The overview mini-map window of the current town.
#pragma once

#include <QWidget>

class TfMinimap : public QWidget {
    Q_OBJECT

public:
    explicit TfMinimap(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("fMinimap")); }
};

inline TfMinimap* fMinimap = nullptr;
