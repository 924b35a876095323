// Draws the program's icon from its SVG into the PNG sizes of the icon theme, at build time:
// velmordian_render_icon ICON.svg FOLDER SIZE... writes FOLDER/<size>x<size>/apps/velmordian.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

// Sizes are drawn in the order they are given. The first bad size or failed write ends the run,
// and the sizes already written stay on disk.
int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ICON.svg FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s is no picture this renderer reads\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi gives 0 for text that is not a number. A size outside 1 to 4096 exits with 2,
        // without a message.
        if (size < 1 || size > 4096) return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawing with no target rectangle scales the SVG to the whole square, so each size is a
        // full-size drawing rather than a crop.
        renderer.render(&painter);
        painter.end();
        // For a size of 48, the folder is FOLDER/48x48/apps.
        const QString folder = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/velmordian.png"), "PNG")) {
            std::fprintf(stderr, "cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    return 0;
}
