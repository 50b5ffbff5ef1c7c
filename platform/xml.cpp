/*
 * Measures element nesting with a stream reader, without building a tree, and gathers an element's
 * direct text from a parsed one. Both overloads of the depth check feed one loop.
 */
#include "platform/xml.h"

#include <QDomElement>
#include <QXmlStreamReader>

namespace plat {

namespace {

thread_local long long checkedElements = 0;

bool depthWithin(QXmlStreamReader& r, int maxDepth) {
    int depth = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            ++checkedElements;
            // Counted before the test, so with maxDepth 2 the third nested start tag answers false
            // and is itself in the count.
            if (++depth > maxDepth) return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

bool XmlDepthWithin(const QByteArray& bytes, int maxDepth) {
    QXmlStreamReader r(bytes);
    return depthWithin(r, maxDepth);
}

bool XmlDepthWithin(const QString& text, int maxDepth) {
    QXmlStreamReader r(text);
    return depthWithin(r, maxDepth);
}

long long XmlDepthCheckedElements() {
    return checkedElements;
}

QString XmlOwnText(const QDomElement& e) {
    QString text;
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isText() || n.isCDATASection()) text += n.toCharacterData().data();
    return text;
}

} // namespace plat
