// krx45d-icon: writes the program's icon, drawn from the power symbol picture,
// as a PNG of the given size.
//   krx45d-icon <picture> <size> <icon.png>
#include <QImage>
#include <QString>

#include <cstdio>

#include "square_icon.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: krx45d-icon <picture> <size> <icon.png>\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "krx45d-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    bool sizeRead = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&sizeRead);
    if (!sizeRead || size < 1) {
        std::fprintf(stderr, "krx45d-icon: not a size: %s\n", argv[2]);
        return 2;
    }
    if (!SquareIcon(picture, size).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "krx45d-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
