/*
 * Builds the settings as a DOM tree, turns the tree into UTF-8 text and saves it. An optional
 * value that is unset leaves out its whole element, so a missing setting stays distinct from an
 * empty one. The writer takes its bytes from the builder, so the saved file and the in-memory form
 * have the same content.
 */
#include "townbuilder/options_xml.h"

#include "towndata/scrambler.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace townbuilder {

QByteArray optionsXmlBytes(const OptionsXml& options) {
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\""));
    QDomElement root = doc.createElement("Options");
    doc.appendChild(root);
    const auto add = [&doc](QDomElement parent, const QString& name, const QString& text) {
        QDomElement e = doc.createElement(name);
        e.appendChild(doc.createTextNode(text));
        parent.appendChild(e);
        return e;
    };
    if (options.UserId) {
        QString id = *options.UserId;
        // ScrambleText changes the string in place, so it works on a copy and the caller's options
        // keep the plain id.
        ScrambleText(id, QString::fromLatin1(kScrambleKey), false);
        QDomElement user = doc.createElement("User");
        root.appendChild(user);
        add(user, "UserId", id);
    }
    if (options.SkinName) {
        QDomElement p = doc.createElement("Programm");
        root.appendChild(p);
        add(p, "SkinName", *options.SkinName);
    }
    if (options.Tabs) {
        QDomElement tabs = doc.createElement("TownTabs");
        root.appendChild(tabs);
        for (const auto& [name, active] : *options.Tabs)
            add(tabs, "tab", name).setAttribute("Active", active ? "True" : "False");
    }
    if (options.LastUpdate) add(root, "LastUpdate", *options.LastUpdate);
    return doc.toByteArray(2);
}

void writeOptionsXml(const QString& path, const OptionsXml& options) {
    // QFile creates a file but not the folders above it, so they have to exist before open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray bytes = optionsXmlBytes(options);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write Options.xml");
}

} // namespace townbuilder
