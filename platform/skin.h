// The skin manager: a skin folder of packed ".asz" skins (each a zlib stream of a
// UTF-8 Qt style sheet) and the name of the active skin. The built-in skin is
// Qt's Fusion style without a style sheet.
#pragma once

#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;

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
    // The built-in skin and the skins of the folder, sorted by name.
    QStringList skinNames() const;
    // The style sheet of a packed skin file; empty when it cannot be read or inflated.
    static QString readPackedSkin(const QString& path);
    // Applies the current skin; an unreadable skin file leaves the built-in look.
    void Apply();

private:
    QString skinName_ = kBuiltInSkin;
};

// Shows an edit's text as a grey placeholder or as typed text. Besides the
// palette of the built-in look, the state is the property "placeholder", which
// a skin's style sheet colours (a sheet's colour would hide the palette's).
void SetPlaceholderLook(QWidget* edit, bool placeholder);
// The look of a search edit: its placeholder or typed text, bold or not, never
// italic or underlined.
void SetEditLook(QLineEdit* edit, bool placeholder, bool bold);
// An edit showing its placeholder (property "Tag" 0) taken for typing: emptied,
// in the plain typed look and marked typed (Tag 1). An edit typed in stays.
void TakePlaceholderEdit(QLineEdit* edit);

} // namespace plat
