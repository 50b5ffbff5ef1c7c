/*
 * Loads and saves the update centre's options as XML, keeping the proxy password sealed on disk
 * and plain in memory. Load and Save find the file through TUpdater::GetWorkDir, and SecretKeyFile
 * finds the key; both start from EditionName, so that has to be set first. A password that cannot
 * be unsealed travels from LoadFrom to SaveTo in SealedProxyPassword, apart from the usable one.
 */
#include "updates/updater_options.h"

#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/secret.h"
#include "platform/xml.h"
#include "towndata/scrambler.h"
#include "updates/updater.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <functional>

namespace {

// A file longer than this is no options file of ours.
constexpr qint64 kMaxOptionsBytes = 1 << 20;

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Anything but the two words, such as 1 or yes, gives false and leaves out as it was.
bool parseBool(const QString& text, bool& out) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return out = true, true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return out = false, true;
    return false;
}

// The range is checked before the cast, which would turn 256 into 0. On failure out is untouched.
bool parseByte(const QString& text, uint8_t& out) {
    int32_t v = 0;
    if (!plat::TryStrToInt(text, v) || v < 0 || v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

} // namespace

QString TUpdaterOptions::SecretKeyFile() const {
    const QString root = plat::userDataRoot();
    if (root.isEmpty()) return {};
    return QDir(root).filePath(TUpdater::GetEditionFolder(EditionName) + QStringLiteral("/secret.key"));
}

// True means only that the work folder could be found or made; a missing options file still gives
// true, with the fields unchanged.
bool TUpdaterOptions::Load() {
    const QString dir = TUpdater::GetWorkDir(EditionName);
    if (dir.isEmpty()) return false;
    LoadFrom(QDir(dir).filePath(QStringLiteral("options.xml")));
    return true;
}

bool TUpdaterOptions::Save() {
    const QString dir = TUpdater::GetWorkDir(EditionName);
    return !dir.isEmpty() && SaveTo(QDir(dir).filePath(QStringLiteral("options.xml")));
}

void TUpdaterOptions::LoadFrom(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = f.read(kMaxOptionsBytes);
    // Updater, Options and the option elements: nothing deeper is read.
    QDomDocument doc;
    // The depth is checked before the DOM is built. A file longer than the limit was read only in
    // part and, when cut inside its root element, fails to parse here.
    const bool parsed = plat::XmlDepthWithin(bytes, 3) && static_cast<bool>(doc.setContent(bytes));
    f.close();
    const QDomElement root = doc.documentElement();
    if (!parsed || root.tagName() != u"Updater") {
        // Set aside, so the defaults are saved in its place and the file can be looked at.
        if (plat::setAsideBadFile(path)) SaveTo(path);
        return;
    }
    const QDomElement options = root.firstChildElement(QStringLiteral("Options"));
    if (options.isNull()) return;

    // Each reader takes the element's text; a false answer leaves its field alone.
    const std::pair<const char*, std::function<void(const QString&)>> fields[] = {
        {"AutoCheckUpdate", [this](const QString& t) { parseBool(t, AutoCheckUpdate); }},
        {"UpdateMode", [this](const QString& t) { parseByte(t, UpdateMode); }},
        {"ProxyMode", [this](const QString& t) { parseByte(t, ProxyMode); }},
        {"ProxyServer", [this](const QString& t) { ProxyServer = t; }},
        {"ProxyPort",
         [this](const QString& t) {
             int32_t v = 0;
             // Ports travel as 16 bits: anything outside would wrap.
             if (plat::TryStrToInt(t, v) && v >= 1 && v <= 65535) ProxyPort = v;
         }},
        {"ProxyAuth", [this](const QString& t) { parseBool(t, ProxyAuth); }},
        {"ProxyLogin", [this](const QString& t) { ProxyLogin = t; }},
        {"ProxyPassword",
         [this](const QString& t) {
             // Sealed text from an earlier load must not outlive this one, or SaveTo could write
             // it back when the password read here is empty.
             SealedProxyPassword.clear();
             if (t.isEmpty()) {
                 ProxyPassword.clear();
             } else if (const auto plain = plat::unprotectSecret(t, SecretKeyFile())) {
                 ProxyPassword = *plain;
             } else if (plat::looksProtected(t)) {
                 // Sealed, but the key cannot open it: never descrambled into garbage.
                 ProxyPassword.clear();
                 SealedProxyPassword = t;
                 PasswordProblem = QStringLiteral("the proxy password cannot be unsealed: the key file %1 is "
                                                  "missing, damaged, not yours or readable by others")
                                       .arg(SecretKeyFile());
                 qWarning("updater: %s", qPrintable(PasswordProblem));
             } else {
                 // Text that is not in sealed form is taken as the scrambled form and turned into
                 // plain text; the next SaveTo seals it if the key file can be used.
                 QString old = t;
                 ScrambleText(old, QString::fromLatin1(kScrambleKey), true);
                 ProxyPassword = old;
             }
         }},
    };
    // Elements are looked up by name in the table's order. If ProxyPort is missing, ProxyAuth,
    // ProxyLogin and ProxyPassword keep their values; a ProxyPort of 99999 is just passed over and
    // the reading goes on.
    for (const auto& [name, read] : fields) {
        const QDomElement e = options.firstChildElement(QLatin1String(name));
        if (e.isNull()) return;
        read(plat::XmlOwnText(e));
    }
}

bool TUpdaterOptions::SaveTo(const QString& path) {
    QString stored = SealedProxyPassword;
    if (!ProxyPassword.isEmpty()) {
        if (const auto sealed = plat::protectSecret(ProxyPassword, SecretKeyFile())) {
            stored = *sealed;
            // Once a new password is sealed the old text has to go; otherwise emptying
            // ProxyPassword later would bring it back on the next save.
            SealedProxyPassword.clear();
        } else {
            PasswordProblem =
                QStringLiteral("the proxy password cannot be sealed: the key file %1 cannot be used")
                    .arg(SecretKeyFile());
            qWarning("updater: %s", qPrintable(PasswordProblem));
        }
    }

    QByteArray body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartElement(QStringLiteral("Updater"));
    w.writeStartElement(QStringLiteral("Options"));
    w.writeTextElement(QStringLiteral("AutoCheckUpdate"), boolText(AutoCheckUpdate));
    w.writeTextElement(QStringLiteral("UpdateMode"), QString::number(UpdateMode));
    w.writeTextElement(QStringLiteral("ProxyMode"), QString::number(ProxyMode));
    // Empty values still get an element, because LoadFrom stops at a missing one and would leave
    // those after it unread.
    auto text = [&w](const QString& name, const QString& value) {
        if (value.isEmpty())
            w.writeEmptyElement(name);
        else
            w.writeTextElement(name, value);
    };
    text(QStringLiteral("ProxyServer"), ProxyServer);
    w.writeTextElement(QStringLiteral("ProxyPort"), QString::number(ProxyPort));
    w.writeTextElement(QStringLiteral("ProxyAuth"), boolText(ProxyAuth));
    text(QStringLiteral("ProxyLogin"), ProxyLogin);
    text(QStringLiteral("ProxyPassword"), stored);
    w.writeEndElement();
    w.writeEndElement();
    if (body.startsWith('\n')) body.remove(0, 1); // the writer's own line break before the root
    const QByteArray bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body + '\n';

    // QSaveFile writes beside the target and replaces it at commit(), so a failure keeps the
    // earlier options. The result of write() needs no check of its own: an error there makes
    // commit() return false.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bytes);
    return f.commit();
}
