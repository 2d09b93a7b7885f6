// Program entry. (A console monitor until the main window lands.)
#include "TDTMF.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TDTMF analyzer;
    QTextStream out(stdout);
    QObject::connect(&analyzer, &TDTMF::GetTone, [&](TDTMF*, int asum, double noise, double a0, double f0) {
        out << "level " << asum << "%  noise " << noise << " dB  tone " << a0 << " dB [" << f0 << " Hz]\n";
        out.flush();
    });
    QObject::connect(&analyzer, &TDTMF::Key, [&](TDTMF*, const QString& key, double, double, double, double) {
        out << "key " << key << "\n";
        out.flush();
    });
    QObject::connect(&analyzer, &TDTMF::Failure, [&](TDTMF*, const QString& m) { out << m << "\n"; out.flush(); });
    return app.exec();
}
