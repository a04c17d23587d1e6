// The offscreen benchmark window: opening, selecting, running a command timed, and its probe.
#include "bench/BenchWindow.h"

#include "app/FileList.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QTimer>
#include <cstdlib>

// The probe is parented to the window, so it is deleted with it. It counts the list's
// itemSelectionChanged signals and, through an event filter on the viewport, the paint events that
// reach the list.
WindowProbe::WindowProbe(MainWindow& w) : QObject(&w), window_(w) {
    FileList* list = w.fileList();
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { ++selectionSignals; });
    list->viewport()->installEventFilter(this);
    attachModel();
}

void WindowProbe::attachModel() {
    QItemSelectionModel* model = window_.fileList()->selectionModel();
    // This returns early when the model is the one already hooked. Connecting the same model a
    // second time would add a second lambda and count each of its signals twice.
    if (model == model_)
        return;
    model_ = model;
    connect(model, &QItemSelectionModel::selectionChanged, this, [this] { ++modelSignals; });
}

// The counters are zeroed and the current status text is kept, so that statusChanged afterwards
// tells whether the command altered the status line.
void WindowProbe::reset() {
    selectionSignals = modelSignals = paints = 0;
    status_ = window_.statusText();
}

bool WindowProbe::statusChanged() const {
    return window_.statusText() != status_;
}

bool WindowProbe::eventFilter(QObject*, QEvent* e) {
    if (e->type() == QEvent::Paint)
        ++paints;
    // Returning false lets every paint event go on to the viewport; the probe only counts them.
    return false;
}

BenchWindow::BenchWindow() {
    mainWindow.setDialogs(&tagDialog, nullptr);
    mainWindow.setPrompts(&prompts);
    mainWindow.show();
    // Events are processed before the probe exists, so the window's first paints are not counted.
    QApplication::processEvents();
    probe = new WindowProbe(mainWindow);
    // A modal error box would wait for a person: report it and stop instead.
    auto* watchdog = new QTimer(&mainWindow);
    // The timer still fires while a modal dialog runs its own event loop. The check therefore sees
    // the modal window and ends the program with status 3 instead of hanging.
    QObject::connect(watchdog, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "bench_suite: a modal window appeared: %s\n",
                         qPrintable(modal->windowTitle()));
            std::exit(3);
        }
    });
    watchdog->start(200);
}

void BenchWindow::open(const QString& dir) {
    mainWindow.openDirectory(dir);
    QApplication::processEvents();
    // Opening a folder can give the list a new selection model, so the probe re-hooks only after
    // the reread has been processed.
    probe->attachModel();
}

void BenchWindow::selectAll() {
    mainWindow.fileList()->setAllSelected(true);
    QApplication::processEvents();
}

void BenchWindow::setFormat(FilenameFormat format) {
    // The radio button is found by name from the enum's integer value, e.g. format 2 gives
    // "filenameFormatRadio2". A missing button ends the run through find.
    find<QAbstractButton>(qPrintable(QStringLiteral("filenameFormatRadio%1").arg(int(format))))
        ->setChecked(true);
}

void BenchWindow::trigger(const char* action) {
    find<QAction>(action)->trigger();
}

double BenchWindow::run(void (MainWindow::*command)(), double* cpu) {
    // Selecting every file and resetting the probe happen before timed, so neither is in the
    // measured span. The span does include processEvents, so work the command posts to the event
    // loop is counted.
    selectAll();
    probe->reset();
    return timed(
        [&] {
            (mainWindow.*command)();
            QApplication::processEvents();
        },
        cpu);
}

Durable BenchWindow::runDurable(void (MainWindow::*command)()) {
    selectAll();
    probe->reset();
    return timedDurable([&] {
        (mainWindow.*command)();
        QApplication::processEvents();
    });
}

void BenchWindow::noteProbe(Report& report, const char* command, int files, double seconds) const {
    const WindowProbe& p = *probe;
    char buf[320];
    // The per-file figure is seconds / files * 1e6. For example, 0.5 s over 1000 files prints
    // 500.0 us.
    std::snprintf(
        buf, sizeof buf,
        "%-22s over %6d files: %d selection signals, %d model signals, %d list repaints, status line "
        "%s, %.1f us per file",
        command, files, p.selectionSignals, p.modelSignals, p.paints,
        p.statusChanged() ? "CHANGED" : "unchanged", seconds / files * 1e6);
    // One line per command: the last run's.
    char key[64];
    // The key is the padded command name plus "over", the same text the line begins with. A later
    // call for the same command therefore replaces the earlier line.
    std::snprintf(key, sizeof key, "%-22s over", command);
    report.setCheck(key, buf);
}
