// Draws the five home-card posters: stage_posters <folder> writes alinhar, kivo, medicao, perfil and
// config as WebP pictures. The pictures in src/app/assets/images/home/stage/ come from this tool.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "stage_art.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: stage_posters <folder>\n");
        return 2;
    }
    for (const stage_art::Scene& scene : stage_art::scenes()) {
        QImage image(stage_art::kWidth, stage_art::kHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.draw(painter, 0);
        painter.end();
        const QString path = QString::fromLocal8Bit(argv[1]) + "/" + scene.name + ".webp";
        if (!image.save(path, "WEBP", 82)) {
            std::fprintf(stderr, "stage_posters: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
