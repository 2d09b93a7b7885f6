// The graph on its own, with a synthetic spectrum (DTMF key "1" over noise), an oscillogram of
// the same key and a ten-million-point curve, to look at zooming, scrolling, hints and the
// navigator without the analyser.
//
//   dtmf_graph_demo [--mode spectrum|osc|big|layers] [--scale N] [--screenshot FILE.png]
//
// "layers" shows a picture that is not a curve: a synthetic 10 s spectrogram (an image layer,
// time across, frequency up, a rising chirp and two key tones) with key marks over it.
//
// With --screenshot the window is drawn once into FILE.png (the navigator pasted in at its place)
// and the program ends; QT_QPA_PLATFORM=offscreen makes that work without a display.
#include "GraphicsM.h"
#include "NavigatorFrm.h"
#include "image_layer.h"
#include "marks_layer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

constexpr double SampleRate = 44100;
constexpr int Samples = 2048;

double Tone(int i)
{
    const double t = i / SampleRate;
    return 60 * std::sin(2 * M_PI * 697 * t) + 45 * std::sin(2 * M_PI * 1209 * t);
}

void ShowSpectrum(TGraphM& graph)
{
    QRandomGenerator noise(7);
    graph.setMinYValue(-120);
    TCurve* spectrum = graph.Curves()->Items(0);
    TCurve* level = graph.Curves()->Items(2);
    graph.Curves()->Items(1)->Clear();
    spectrum->Clear();
    level->Clear();
    spectrum->setColorGraph(Qt::red);
    level->setColorGraph(Qt::green);
    const int bins = Samples / 2;
    for (int k = 0; k < bins; ++k) {
        const double f = k * SampleRate / Samples;
        double db = -95 + 12 * noise.generateDouble() - 10 * std::log10(1 + f / 2000);
        for (double peak : {697.0, 1209.0})
            db = std::max(db, -18 - 0.02 * std::pow(f - peak, 2) / 20);
        spectrum->AddPoint(f, db);
        level->AddPoint(f, -80);
    }
}

void ShowOscillogram(TGraphM& graph)
{
    graph.setMaxXValue(Samples);
    graph.Curves()->Items(0)->Clear();
    graph.Curves()->Items(2)->Clear();
    TCurve* osc = graph.Curves()->Items(1);
    osc->Clear();
    osc->setColorGraph(Qt::blue);
    for (int i = 0; i < Samples; ++i)
        osc->AddPoint(i, std::round(Tone(i)));
}

void ShowBig(TGraphM& graph)
{
    // Ten million samples of a slowly swept tone: an hour of sound is fifteen times more.
    constexpr std::size_t n = 10'000'000;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i);
        y[i] = 100 * std::sin(2 * M_PI * 1e-6 * i) * std::sin(2 * M_PI * 3e-4 * i);
    }
    graph.Curves()->Items(0)->Clear();
    graph.Curves()->Items(2)->Clear();
    graph.setMaxXValue(static_cast<double>(n));
    TCurve* c = graph.Curves()->Items(1);
    c->setColorGraph(Qt::blue);
    c->SetPoints(std::move(x), std::move(y));
}

// A spectrogram-like picture: level falling with frequency, a chirp and two key tones.
QImage SyntheticSpectrogram(int columns, int rows)
{
    QImage img(columns, rows, QImage::Format_RGB32);
    QRandomGenerator noise(3);
    for (int c = 0; c < columns; ++c) {
        const double chirp = rows * (0.1 + 0.8 * c / double(columns));
        const bool key = (c / (columns / 10)) % 3 == 1;
        for (int r = 0; r < rows; ++r) {
            const int fromBottom = rows - 1 - r;
            double level = 0.15 + 0.1 * noise.generateDouble();
            level = std::max(level, 1.0 - std::abs(fromBottom - chirp) / 3.0);
            if (key && (std::abs(fromBottom - rows * 0.16) < 2 || std::abs(fromBottom - rows * 0.27) < 2))
                level = 0.95;
            const int v = int(255 * std::clamp(level, 0.0, 1.0));
            img.setPixelColor(c, r, QColor::fromHsv(240 - v * 240 / 255, 230, 60 + v * 195 / 255));
        }
    }
    return img;
}

void ShowLayers(TGraphM& graph, ImageLayer& image, MarksLayer& marks)
{
    for (int i = 0; i < graph.Curves()->Count(); ++i)
        graph.Curves()->Items(i)->Clear();
    graph.setMinYValue(0);
    graph.setMaxXValue(10);
    graph.setMaxYValue(4000);
    graph.setXTitle(QStringLiteral("время, с"));
    graph.setYTitle(QStringLiteral("частота, Гц"));
    image.SetImage(SyntheticSpectrogram(400, 200), 0, 10, 0, 4000);
    image.setDescribe([](double t, double f) { return QStringLiteral("уровень: %1 дБ").arg(-20 - f / 100 - t, 0, 'f', 1); });
    std::vector<GraphMark> keys;
    const char* names = "159#0*";
    for (int k = 0; k < 3; ++k)
        keys.push_back({1.0 + 3 * k, 2.0 + 3 * k, QString(QLatin1Char(names[k]))});
    marks.SetMarks(keys);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({"mode", "spectrum, osc, big or layers", "mode", "spectrum"});
    args.addOption({"scale", "zoom in percent around the plot centre", "percent", "100"});
    args.addOption({"screenshot", "draw the window into a PNG file and quit", "file"});
    args.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("TGraphM demo"));
    auto* graph = new TGraphM();
    for (int i = 0; i < 3; ++i)
        graph->Curves()->Add();
    graph->setMinXValue(0);
    graph->setMinYValue(-1);
    graph->setMaxYValue(100);
    graph->SetScale(100);

    auto* panel = new QVBoxLayout;
    auto* scaleText = new QLabel(QStringLiteral("Scale: 100%"));
    auto* spectrum = new QPushButton(QStringLiteral("Spectrum"));
    auto* osc = new QPushButton(QStringLiteral("Oscillogram"));
    auto* big = new QPushButton(QStringLiteral("10 M points"));
    panel->addWidget(spectrum);
    panel->addWidget(osc);
    panel->addWidget(big);
    panel->addWidget(scaleText);
    panel->addStretch();
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 6, 0);
    graph->setParent(&window);
    layout->addWidget(graph, 1);
    layout->addLayout(panel);
    window.resize(640, 400);

    QObject::connect(graph, &TGraphM::OnScaleChange, scaleText, [scaleText](TGraphM*, int s) {
        scaleText->setText(QStringLiteral("Scale: %1%").arg(s));
    });
    QObject::connect(spectrum, &QPushButton::clicked, graph, [graph] { ShowSpectrum(*graph); });
    QObject::connect(osc, &QPushButton::clicked, graph, [graph] { ShowOscillogram(*graph); });
    QObject::connect(big, &QPushButton::clicked, graph, [graph] { ShowBig(*graph); });
    auto* image = new ImageLayer;
    auto* marks = new MarksLayer;
    QObject::connect(marks, &MarksLayer::MarkClicked, scaleText, [scaleText](int, double start, double end) {
        scaleText->setText(QStringLiteral("Key %1 ... %2 s").arg(start).arg(end));
    });

    const QString mode = args.value("mode");
    if (mode == "osc")
        ShowOscillogram(*graph);
    else if (mode == "big")
        ShowBig(*graph);
    else if (mode == "layers") {
        graph->AddLayer(image);
        graph->AddLayer(marks);
        graph->setNavigatorLayer(image);
        ShowLayers(*graph, *image, *marks);
    }
    else
        ShowSpectrum(*graph);

    window.show();
    graph->ShowNavigator(true);
    graph->setFocus();
    QApplication::processEvents();
    const int scale = args.value("scale").toInt();
    if (scale > 100) {
        graph->setAnchor(QPoint(-1, 0));
        graph->SetScale(scale);
    }

    if (args.isSet("screenshot")) {
        QApplication::processEvents();
        QImage shot = window.grab().toImage();
        // The navigator is a window of its own; paste it where it stands relative to the window.
        TNavigator* nav = graph->Navigator();
        const QPoint at = nav->pos() - window.mapToGlobal(QPoint(0, 0));
        const int top = std::min(0, at.y());
        QImage canvas(shot.width(), shot.height() - top, QImage::Format_RGB32);
        canvas.fill(QColor(0x40, 0x40, 0x40));
        QPainter p(&canvas);
        p.drawImage(0, -top, shot);
        p.setOpacity(TNavigator::Opacity / 255.0);
        p.drawImage(at.x(), at.y() - top, nav->grab().toImage());
        p.end();
        return canvas.save(args.value("screenshot")) ? 0 : 1;
    }
    return app.exec();
}
