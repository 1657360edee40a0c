// tavu-manual: builds the manual's PDF from its Markdown chapters with Qt's text document and PDF
// writer. Every *.md file of the chapters folder is one chapter, taken in file-name order, starting
// on a page of its own and beginning with its "# Title" line; a title page lists the chapters.
// Image paths in the chapters are relative to --images (the source tree, so the pictures the tests
// already compare with can be shown). A missing or unreadable picture fails the build rather than
// leaving a hole in the manual.
//   tavu-manual --chapters DIR --images DIR --version TEXT --out FILE.pdf
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pictures wider than this (in the document's 96-per-inch units) are scaled down to fit the text
// width of an A4 page inside the 2 cm margins the printout keeps.
constexpr double kMaxImageWidth = 600.0;

struct Chapter {
    QString title;
    QString markdown;
};

// Loads pictures by their path below the images folder. The printed copy of the document asks its
// parent, this document, for resources, so it finds them too.
class ManualDocument : public QTextDocument {
public:
    explicit ManualDocument(QDir images) : images_(std::move(images)) {}

    QImage Image(const QString& name) const { return QImage(images_.filePath(name)); }

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource) {
            const QImage image = Image(name.toString());
            if (!image.isNull()) return image;
        }
        return QTextDocument::loadResource(type, name);
    }

private:
    QDir images_;
};

bool ReadChapters(const QDir& folder, std::vector<Chapter>& chapters) {
    const QStringList files = folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tavu-manual: cannot read %s\n", qPrintable(file.fileName()));
            return false;
        }
        const QString text = QString::fromUtf8(file.readAll());
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!firstLine.startsWith(QStringLiteral("# "))) {
            std::fprintf(stderr, "tavu-manual: %s does not start with a \"# Title\" line\n", qPrintable(name));
            return false;
        }
        chapters.push_back({firstLine.mid(2).trimmed(), text});
    }
    if (chapters.empty()) std::fprintf(stderr, "tavu-manual: no chapters in %s\n", qPrintable(folder.path()));
    return !chapters.empty();
}

void AddTitlePage(QTextDocument& document, const std::vector<Chapter>& chapters, const QString& version) {
    QString markdown = QStringLiteral("# TAVU\n\n## The manual\n\nVersion %1\n\n### Contents\n\n").arg(version);
    for (std::size_t i = 0; i < chapters.size(); ++i)
        markdown += QStringLiteral("%1. %2\n").arg(i + 1).arg(chapters[i].title);
    document.setMarkdown(markdown);
}

void AppendChapter(QTextDocument& document, const Chapter& chapter) {
    QTextDocument part;
    part.setMarkdown(chapter.markdown);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // A plain block, so the chapter does not continue the list or heading before it.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    if (QTextList* list = cursor.currentList()) list->remove(cursor.block());
    const int start = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(&part));
    cursor.setPosition(start);
    QTextBlockFormat pageBreak;
    pageBreak.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.mergeBlockFormat(pageBreak);
}

// Checks every picture loads, registers it with the document and scales down the wide ones.
bool PreparePictures(ManualDocument& document) {
    struct Edit {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Edit> edits;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage image = document.Image(format.name());
            if (image.isNull()) {
                std::fprintf(stderr, "tavu-manual: cannot load the picture %s\n", qPrintable(format.name()));
                return false;
            }
            document.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
            if (image.width() > kMaxImageWidth) {
                format.setWidth(kMaxImageWidth);
                format.setHeight(image.height() * kMaxImageWidth / image.width());
                edits.push_back({fragment.position(), fragment.length(), format});
            }
        }
    }
    for (const Edit& edit : edits) {
        QTextCursor cursor(&document);
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(edit.format);
    }
    return true;
}

int Usage(std::FILE* out = stderr) {
    std::fprintf(out, "usage: tavu-manual --chapters DIR --images DIR --version TEXT --out FILE.pdf\n"
                      "Builds the manual's PDF from the Markdown chapters in DIR.\n");
    return out == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* chaptersDir = nullptr;
    const char* imagesDir = nullptr;
    const char* version = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0) return Usage(stdout);
        if (std::strcmp(argv[i], "--chapters") == 0 && hasValue) {
            chaptersDir = argv[++i];
        } else if (std::strcmp(argv[i], "--images") == 0 && hasValue) {
            imagesDir = argv[++i];
        } else if (std::strcmp(argv[i], "--version") == 0 && hasValue) {
            version = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!chaptersDir || !imagesDir || !version || !out) return Usage();

    // Typesetting needs no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    std::vector<Chapter> chapters;
    if (!ReadChapters(QDir(QString::fromLocal8Bit(chaptersDir)), chapters)) return 1;

    ManualDocument document{QDir(QString::fromLocal8Bit(imagesDir))};
    // Without shaping there are no ligatures, so "file" stays four letters a PDF search finds.
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    AddTitlePage(document, chapters, QString::fromLocal8Bit(version));
    for (const Chapter& chapter : chapters) AppendChapter(document, chapter);
    if (!PreparePictures(document)) return 1;

    // Written to a neighbour first, so a failed run never leaves a half PDF the build takes as done.
    const QString target = QString::fromLocal8Bit(out);
    const QString partial = target + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("TAVU Manual"));
        writer.setCreator(QStringLiteral("TAVU"));
        // Unpaginated, the document is laid out on the writer's pages, with page numbers.
        document.print(&writer);
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "tavu-manual: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
