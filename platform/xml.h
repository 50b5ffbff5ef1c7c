// Guards for the project's XML readers against hostile documents: a nesting
// limit checked in one linear pass before a document is parsed, and element
// text that never takes in the text of child elements.
#pragma once

#include <QByteArray>
#include <QString>

class QDomElement;

namespace plat {

// True when no element lies deeper than maxDepth (the root element is at depth
// 1). One linear pass that stops at the first element too deep; whether the
// document is well-formed is left to its parser.
bool XmlDepthWithin(const QByteArray& bytes, int maxDepth);
bool XmlDepthWithin(const QString& text, int maxDepth);

// The start tags the depth check has read on the calling thread so far: two
// readings show how far into a document a check went before it answered.
long long XmlDepthCheckedElements();

// The text and CDATA children of e, without the text of its child elements.
QString XmlOwnText(const QDomElement& e);

} // namespace plat
