// The system's help viewer: compiled help files (articles, a town's help article,
// the transport schedule) read through chmlib and shown in a window with back
// and forward, the file's contents list where it has one, its pictures, and
// links inside the file. Outside http and https links go to the desktop shell;
// nothing else (no scripts, no local files, no network) is loaded.
#pragma once

#include "platform/help_page.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

class QFile;
class QToolButton;
class QTreeWidget;
struct chmFile;

namespace plat {

// An open compiled help file; its objects are read on demand.
class ChmFile {
public:
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    // nullptr for a file that is missing, is no compiled help file or whose
    // directory lies outside its bytes; error then says which.
    static std::unique_ptr<ChmFile> open(const QString& path, QString* error = nullptr);
    // Checks a file's header, directory and compression tables, whose values
    // chmlib takes for sizes and divisors, before chmlib sees them.
    static bool plausibleFile(QFile& file);

    // Paths of the file's objects ("/index.html"), in stored order.
    const QStringList& paths() const { return paths_; }
    // The stored path equal to path ignoring case; empty when none.
    QString find(const QString& path) const;
    // The bytes of an object; empty when it is missing, too large or damaged.
    QByteArray object(const QString& path) const;
    // From the file's system record: the first page, the contents file, the title.
    QString defaultTopic() const { return defaultTopic_; }
    QString contentsFile() const { return contentsFile_; }
    QString title() const { return title_; }
    // The page to show first: the default topic when it is there, else the first page.
    QString startPage() const;

    static constexpr qint64 kMaxObject = 16 * 1024 * 1024;

private:
    ChmFile() = default;
    void readSystem();

    chmFile* h_ = nullptr;
    QStringList paths_;
    QString defaultTopic_, contentsFile_, title_;
};

// One entry of a contents list (a sitemap), depth 0 at the top.
struct HelpContentsEntry {
    QString Name;
    QString Local;
    int Depth = 0;
};
// The deepest contents level kept: deeper entries hang off the last kept level.
inline constexpr int kMaxContentsDepth = 32;
std::vector<HelpContentsEntry> ParseSitemap(const QString& html);
// Fills tree with the entries, each under the last one a level higher, and
// expands it; false when there was none.
bool FillHelpContents(QTreeWidget& tree, const std::vector<HelpContentsEntry>& entries);
// The text of a page: UTF-8 when it says so or starts with its mark, else code
// page 1251, the format's usual code page.
QString DecodeHelpPage(const QByteArray& bytes);

// The page view: resources come from the file only.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget* parent = nullptr) : QTextBrowser(parent) {}
    const ChmFile* File = nullptr;
    QVariant loadResource(int type, const QUrl& name) override;
};

class HelpViewer : public QWidget {
public:
    explicit HelpViewer(std::unique_ptr<ChmFile> file, QWidget* parent = nullptr);
    ~HelpViewer() override;

    // The url of a stored path inside the file ("chm:///index.html").
    static QUrl urlOf(const QString& path);
    // Follows a link of a page: inside the file, to a part of the page, or out
    // to the shell for http and https.
    void followLink(const QUrl& link);

    HelpBrowser* Browser = nullptr;
    QTreeWidget* Contents = nullptr; // hidden when the file has no contents list
    QToolButton* Back = nullptr;
    QToolButton* Forward = nullptr;
    const ChmFile& file() const { return *file_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillContents();

    std::unique_ptr<ChmFile> file_;
};

// Opens path in a new viewer window, deleted when closed. A damaged file gives a
// message box and nullptr.
HelpViewer* ShowHelpFile(const QString& path);

} // namespace plat
