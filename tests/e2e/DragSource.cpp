// Another program's drag for the X server checks: a small window that drags the addresses given
// on its command line (offering Copy and Move, proposing Move, as a file manager's Shift-drag
// does) and writes the action the drop answered with ("copy", "move", "link" or "none") to a file.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class TDragSource : public QWidget
{
public:
    TDragSource(QString answerFile, QList<QUrl> urls)
        : AnswerFile(std::move(answerFile)), Urls(std::move(urls))
    {
        setWindowTitle(QStringLiteral("Drag source"));
        resize(200, 150);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { Pressed = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || Dragged) return;
        if ((event->position().toPoint() - Pressed).manhattanLength() <
            QApplication::startDragDistance())
            return;
        Dragged = true;
        auto *drag = new QDrag(this);
        auto *addresses = new QMimeData;
        addresses->setUrls(Urls);
        drag->setMimeData(addresses);
        const Qt::DropAction answer = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        QFile file(AnswerFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(answer == Qt::CopyAction   ? "copy\n"
                       : answer == Qt::MoveAction ? "move\n"
                       : answer == Qt::LinkAction ? "link\n"
                                                  : "none\n");
        }
    }

private:
    QString AnswerFile;
    QList<QUrl> Urls;
    QPoint Pressed;
    bool Dragged = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) return 2;
    QList<QUrl> urls;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        urls.push_back(QUrl(arguments[i]));
    TDragSource window(arguments[1], urls);
    window.show();
    return QApplication::exec();
}
