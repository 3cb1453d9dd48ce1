// krx45d-icon: writes the program's icon, a level meter, as a PNG of the given
// size.
//   krx45d-icon <size> <icon.png>
#include <QImage>
#include <QString>

#include <cstdio>

#include "level_icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: krx45d-icon <size> <icon.png>\n");
        return 2;
    }
    bool sizeRead = false;
    const int size = QString::fromLocal8Bit(argv[1]).toInt(&sizeRead);
    if (!sizeRead || size < 1) {
        std::fprintf(stderr, "krx45d-icon: not a size: %s\n", argv[1]);
        return 2;
    }
    if (!LevelIcon(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "krx45d-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
