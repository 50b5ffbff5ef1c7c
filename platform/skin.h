// The skin manager: a skin folder of packed ".asz" skins and the name of the
// active skin. The built-in skin is Qt's own style; packed skins come later.
#pragma once

#include <QString>

namespace plat {

class SkinManager {
public:
    static const QString kBuiltInSkin;

    QString SkinDirectory;

    QString skinName() const { return skinName_; }
    // Takes the name as given; Apply() decides what it looks like.
    void SetSkinName(const QString& name) { skinName_ = name; }
    // True when SkinDirectory holds name + ".asz" (letter case ignored).
    bool skinFileExists(const QString& name) const;
    void Apply();

private:
    QString skinName_ = kBuiltInSkin;
};

} // namespace plat
